/* Remote input pad of the screen share card.
 *
 * Loop guard. The host turns each command into real input on this very screen,
 * so it comes back to this page as trusted events; over the preview they would
 * be sent again, and again. Therefore:
 * - every pointer command notes the screen spot it lands on; a pointer event at
 *   that spot (screenX/Y) within echoMs is its echo and is dropped, and so is a
 *   move that did not move;
 * - every key command is counted per code and direction; the first matching key
 *   event within keyEchoMs is its echo and is dropped; held-key repeats are never
 *   sent (the far side repeats a held key itself);
 * - typed text goes into the pad's own text field, never the preview, and Type
 *   waits until it is in;
 * - untrusted (script-made) events are ignored, moves go out at most 30 a
 *   second, and the pad disarms when the share stops.
 * Window focus is not a guard: pointer events reach an unfocused window too.
 */
"use strict";

const PadSection = {
  echoMs: 150,
  keyEchoMs: 100,
  moveGapMs: 33,
  lastMove: 0,
  moveTimer: 0,
  nextMove: null,
  wheelX: 0, // lines scrolled but not yet sent
  wheelY: 0,
  spots: [], // {x, y, near, until}: screen spots of recent pointer commands
  seen: null, // screen position of the last pointer event
  keyEchoes: [], // {t, code, until}
  keysDown: new Set(),
  buttonsDown: new Set(),
  typingUntil: 0,
  sent: 0,
  ignored: 0,

  init() {
    this.canvas = $("share-canvas");
    this.preview = $("share-preview");
    $("pad-armed").addEventListener("change", () => this.arm($("pad-armed").checked));
    ShareSection.listeners.push((state) => {
      if (state !== "live") this.arm(false);
      this.refresh();
    });

    const canvas = this.canvas;
    canvas.addEventListener("pointermove", (event) => this.pointerMove(event));
    canvas.addEventListener("pointerdown", (event) => this.pointerButton(event, "down"));
    canvas.addEventListener("pointerup", (event) => this.pointerButton(event, "up"));
    canvas.addEventListener("wheel", (event) => this.wheel(event), { passive: false });
    canvas.addEventListener("contextmenu", (event) => {
      if (this.active()) event.preventDefault();
    });
    canvas.addEventListener("keydown", (event) => this.key(event, "keydown"));
    canvas.addEventListener("keyup", (event) => this.key(event, "keyup"));
    canvas.addEventListener("blur", () => this.releaseKeys());
    $("pad-type-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.type();
    });
    this.refresh();
  },

  active() {
    return $("pad-armed").checked && ShareSection.state === "live" && ShareSection.width > 0;
  },

  arm(on) {
    if (!on) {
      this.releaseKeys();
      this.releaseButtons();
      clearTimeout(this.moveTimer);
      this.moveTimer = 0;
      this.nextMove = null;
    }
    $("pad-armed").checked = on;
    this.refresh();
  },

  refresh() {
    const live = ShareSection.state === "live";
    $("pad-armed").disabled = !live;
    const armed = $("pad-armed").checked && live;
    $("pad-type").disabled = !armed || performance.now() < this.typingUntil;
    $("pad-text").disabled = !armed;
    this.preview.classList.toggle("is-armed", armed);
  },

  send(command) {
    Bridge.read("remoteInput", [JSON.stringify(command)]);
    this.sent += 1;
    $("pad-last").textContent = `${this.sent} sent, ${this.ignored} echoes ignored · last ${command.t} at ${clock()}`;
  },

  /** The frame pixel under the event, kept inside the frame. */
  framePoint(event) {
    const rect = this.canvas.getBoundingClientRect();
    const { width, height } = ShareSection;
    const clamp = (value, size) => Math.min(size - 1, Math.max(0, Math.round(value)));
    return {
      x: clamp(((event.clientX - rect.left) / rect.width) * width, width),
      y: clamp(((event.clientY - rect.top) / rect.height) * height, height),
    };
  },

  /** Notes where on the screen a command at frame point p lands, to know its echo. */
  expectEcho(p) {
    const now = performance.now();
    const scaleX = screen.width / ShareSection.width;
    const scaleY = screen.height / ShareSection.height;
    this.spots = this.spots.filter((spot) => spot.until > now);
    this.spots.push({
      x: p.x * scaleX,
      y: p.y * scaleY,
      near: Math.max(3, 1.5 * Math.max(scaleX, scaleY)),
      until: now + this.echoMs,
    });
  },

  /** Whether a pointer event must not be sent: not ours to send, or an echo of a command. */
  ignorePointer(event) {
    if (!event.isTrusted || !this.active()) return true;
    const now = performance.now();
    const seen = this.seen;
    this.seen = { x: event.screenX, y: event.screenY };
    // The browser also reports moves that did not move (after the pointer was put somewhere
    // or the page changed under it); only real motion is the user's.
    const still = event.type === "pointermove" && seen !== null && seen.x === event.screenX && seen.y === event.screenY;
    const echo = still || this.spots.some((spot) => spot.until > now &&
      Math.abs(event.screenX - spot.x) <= spot.near && Math.abs(event.screenY - spot.y) <= spot.near);
    if (echo) this.ignored += 1;
    return echo;
  },

  pointerMove(event) {
    if (this.ignorePointer(event)) return;
    this.nextMove = this.framePoint(event);
    const wait = this.lastMove + this.moveGapMs - performance.now();
    if (wait <= 0) this.flushMove();
    else if (!this.moveTimer) this.moveTimer = setTimeout(() => this.flushMove(), wait);
  },

  flushMove() {
    clearTimeout(this.moveTimer);
    this.moveTimer = 0;
    const p = this.nextMove;
    this.nextMove = null;
    if (p === null || !this.active()) return;
    this.lastMove = performance.now();
    this.expectEcho(p);
    this.send({ t: "move", x: p.x, y: p.y });
  },

  pointerButton(event, direction) {
    // Browser buttons 0, 1, 2 are left, middle, right; the host counts left, right, middle.
    const btn = { 0: 1, 1: 3, 2: 2 }[event.button];
    if (btn === undefined || !event.isTrusted || !this.active()) return;
    event.preventDefault();
    if (direction === "up") {
      // Our own release comes back only after the button is let go here, so a release of a
      // held button is the user's, even at the spot the pointer was just sent to.
      if (!this.buttonsDown.delete(btn)) return;
    } else {
      if (this.buttonsDown.has(btn) || this.ignorePointer(event)) return;
      this.canvas.focus({ preventScroll: true });
      this.canvas.setPointerCapture(event.pointerId);
      this.buttonsDown.add(btn);
    }
    const p = this.framePoint(event);
    this.nextMove = null;
    this.expectEcho(p);
    this.send({ t: direction, btn, px: p.x, py: p.y });
  },

  releaseButtons() {
    for (const btn of this.buttonsDown) this.send({ t: "up", btn });
    this.buttonsDown.clear();
  },

  wheel(event) {
    if (!event.isTrusted || !this.active()) return;
    // Not even an echo may scroll the page under the pointer.
    event.preventDefault();
    if (this.ignorePointer(event)) return;
    // The host counts one notch as a line and sends 3 lines a step; a notch scrolls
    // innerHeight^(2/3) pixels here, as GTK sizes it.
    const notch = Math.pow(window.innerHeight, 2 / 3);
    const lines = (delta) => event.deltaMode === WheelEvent.DOM_DELTA_LINE ? delta
      : event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? (delta * window.innerHeight) / notch : delta / notch;
    this.wheelX += lines(event.deltaX);
    this.wheelY += lines(event.deltaY);
    // Notches measure a little under their size, so a step is counted slightly early.
    const steps = (value) => Math.trunc(value / 3 + Math.sign(value) * 0.05);
    const dx = steps(this.wheelX);
    const dy = steps(this.wheelY);
    if (dx === 0 && dy === 0) return;
    this.wheelX -= dx * 3;
    this.wheelY -= dy * 3;
    const p = this.framePoint(event);
    this.expectEcho(p);
    this.send({ t: "wheel", dx, dy, px: p.x, py: p.y });
  },

  key(event, direction) {
    if (!event.isTrusted || !this.active()) return;
    event.preventDefault();
    const now = performance.now();
    const code = event.keyCode;
    if (event.repeat || code === 0 || now < this.typingUntil) return;
    this.keyEchoes = this.keyEchoes.filter((echo) => echo.until > now);
    const echo = this.keyEchoes.findIndex((item) => item.t === direction && item.code === code);
    if (echo >= 0) {
      this.keyEchoes.splice(echo, 1);
      this.ignored += 1;
      return;
    }
    if (direction === "keydown") this.keysDown.add(code);
    else if (!this.keysDown.delete(code)) return;
    this.keyEchoes.push({ t: direction, code, until: now + this.keyEchoMs });
    this.send({ t: direction, code });
  },

  releaseKeys() {
    for (const code of this.keysDown) this.send({ t: "keyup", code });
    this.keysDown.clear();
  },

  type() {
    const field = $("pad-text");
    const text = field.value;
    if (text === "" || !this.active() || performance.now() < this.typingUntil) return;
    field.value = "";
    field.focus();
    // Characters go in one after another; some wait for a free key.
    const ms = 400 + 60 * text.length;
    this.typingUntil = performance.now() + ms;
    this.send({ t: "text", s: text });
    this.refresh();
    setTimeout(() => this.refresh(), ms);
  },
};
