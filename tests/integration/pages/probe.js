window.probeRuns = (window.probeRuns || 0) + 1;
