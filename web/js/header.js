/* Header: which window this is, whether the bridge answers, and dragging the window. */
"use strict";

const HeaderSection = {
  init() {
    $("tab-kind").textContent = window.VELTO_TAB === true ? "Session tab" : "Main window";
    this.showStatus();
    Events.on("onAppResume", () => this.showStatus());

    // Dragging the header moves the window, except from its controls.
    $("topbar").addEventListener("mousedown", (event) => {
      if (event.button !== 0 || event.target.closest("button, a, input, select, textarea")) return;
      Bridge.read("dragWindow");
    });
  },

  showStatus() {
    const ok = Bridge.connected();
    const status = $("bridge-status");
    status.classList.toggle("is-ok", ok);
    status.classList.toggle("is-bad", !ok);
    status.querySelector(".status-text").textContent = ok ? "Bridge connected" : "Bridge unavailable";
  },
};
