/* Screen share card: start and stop, and the preview of the frames. */
"use strict";

const ShareSection = {
  state: "stopped", // "starting", "live" or "stopped"
  width: 0, // frame size in pixels: what remote input coordinates refer to
  height: 0,
  drawing: false,
  waiting: null, // the newest frame that came while one was being drawn
  count: 0,
  drawn: [], // times of the frames drawn in the last second
  costs: [], // [whole ms, Base64 ms] of the last frames
  costWindow: 30,
  listeners: [],

  init() {
    this.canvas = $("share-canvas");
    this.preview = $("share-preview");
    this.context = this.canvas.getContext("2d", { alpha: false });
    // The shown frame is rescaled at once; the next one is decoded to the new size.
    window.addEventListener("resize", () => {
      if (this.count > 0 && this.width > 0) this.fit();
    });
    $("share-start").addEventListener("click", () => this.start());
    $("share-stop").addEventListener("click", () => this.stop());
    Events.on("onShareState", (on) => this.setState(on === true ? "live" : "stopped"));
    Events.on("onShareFrame", (data) => this.receive(data));
    // The rate falls to zero on its own when frames stop.
    setInterval(() => this.showRate(), 500);
  },

  start() {
    if (!Bridge.has("startShare")) {
      this.setState("stopped", "not available");
      return;
    }
    Bridge.read("startShare");
    if (this.state !== "live") this.setState("starting");
  },

  // The host does not report a stop it was asked for.
  stop() {
    Bridge.read("stopShare");
    this.setState("stopped");
  },

  setState(state, label = state === "live" ? "sharing" : state) {
    this.state = state;
    const pill = $("share-state");
    pill.textContent = label;
    pill.className = `pill ${state === "live" ? "pill-live" : state === "starting" ? "pill-wait" : "pill-no"}`;
    $("share-start").disabled = state === "live";
    $("share-stop").disabled = state === "stopped";
    if (state === "live") this.readSize();
    for (const listener of this.listeners) listener(state);
  },

  readSize() {
    const [w, h] = String(Bridge.read("shareSize") ?? "").split(",").map(Number);
    if (w > 0 && h > 0) {
      this.width = w;
      this.height = h;
      $("share-size").textContent = `${w}×${h}`;
    }
  },

  receive(data) {
    if (typeof data !== "string" || data === "") {
      Bridge.read("shareFrameDone");
      return;
    }
    if (this.drawing) {
      this.waiting = data;
      return;
    }
    this.draw(data);
  },

  // Acknowledged only once drawn, so the host sends no faster than the page can show.
  async draw(data) {
    this.drawing = true;
    const started = performance.now();
    try {
      const bytes = base64ToBytes(data);
      const converted = performance.now();
      if (this.width === 0) this.readSize();
      if (this.width > 0) {
        // Decoded straight to the shown size, a frame leaves far fewer pixels to hold and to
        // paint than a whole frame scaled down by CSS.
        const size = this.fit();
        const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/jpeg" }), {
          resizeWidth: size.width,
          resizeHeight: size.height,
        });
        if (this.canvas.width !== bitmap.width || this.canvas.height !== bitmap.height) {
          this.canvas.width = bitmap.width;
          this.canvas.height = bitmap.height;
        }
        this.context.drawImage(bitmap, 0, 0);
        bitmap.close();
        const done = performance.now();
        this.shown(bytes.length, done - started, converted - started, done);
      }
    } catch (err) {
      console.warn("Share frame could not be drawn:", err);
    }
    Bridge.read("shareFrameDone");
    this.drawing = false;
    if (this.waiting !== null) {
      const next = this.waiting;
      this.waiting = null;
      this.draw(next);
    }
  },

  /** Sizes the preview to the whole frame within the card and 60 % of the window height
   *  (never above the frame's own size); gives that size in device pixels. */
  fit() {
    const scale = Math.min(1, this.preview.clientWidth / this.width, (0.6 * window.innerHeight) / this.height);
    const width = Math.max(1, Math.floor(this.width * scale));
    const height = Math.max(1, Math.floor(this.height * scale));
    this.canvas.style.width = `${width}px`;
    this.canvas.style.height = `${height}px`;
    const ratio = window.devicePixelRatio || 1;
    return { width: Math.round(width * ratio), height: Math.round(height * ratio) };
  },

  shown(bytes, whole, base64, now) {
    this.count += 1;
    this.drawn.push(now);
    this.costs.push([whole, base64]);
    if (this.costs.length > this.costWindow) this.costs.shift();
    if (this.count === 1) {
      this.canvas.hidden = false;
      $("share-empty").hidden = true;
    }
    const average = (index) => this.costs.reduce((sum, cost) => sum + cost[index], 0) / this.costs.length;
    $("share-count").textContent = String(this.count);
    $("share-bytes").textContent = formatBytes(bytes);
    $("share-cost").textContent = `${average(0).toFixed(1)} ms`;
    $("share-base64").textContent = `${average(1).toFixed(1)} ms`;
  },

  showRate() {
    const since = performance.now() - 1000;
    while (this.drawn.length > 0 && this.drawn[0] < since) this.drawn.shift();
    $("share-fps").textContent = this.count === 0 ? "—" : String(this.drawn.length);
  },
};
