/* Tumo Velto host console.
 *
 * One block per card. Each block is an object with an init() method and is
 * listed in SECTIONS at the bottom; host events reach blocks through
 * Events.on(name, handler). To add a card: put a <section class="card"> in
 * app.html, write a block here, and add it to SECTIONS.
 */
"use strict";

/* ---- Bridge access ------------------------------------------------------ */

const Bridge = {
  /** The host object, or null when the page runs outside the host. */
  get app() {
    const app = window.AndroidApp;
    return app && (typeof app === "object" || typeof app === "function") ? app : null;
  },

  has(name) {
    const app = this.app;
    return app !== null && typeof app[name] === "function";
  },

  /** Calls a method; throws when the host object or the method is missing. */
  call(name, args = []) {
    const app = this.app;
    if (app === null) throw new Error("window.AndroidApp is not available.");
    if (typeof app[name] !== "function") throw new Error(`AndroidApp.${name} is not provided by the host.`);
    return app[name](...args);
  },

  /** Like call(), but never throws: a missing method or a failure reads as undefined. */
  read(name, args = []) {
    if (!this.has(name)) return undefined;
    try {
      return this.call(name, args);
    } catch (err) {
      console.warn(`AndroidApp.${name}:`, err);
      return undefined;
    }
  },

  connected() {
    const answer = this.read("platform");
    return typeof answer === "string" && answer !== "";
  },
};

/* ---- Host events -------------------------------------------------------- */

const EVENT_NAMES = [
  "onAppResume",
  "onClipChanged",
  "onMenu",
  "onFolderPicked",
  "onSalesContact",
  "onShareState",
  "onShareFrame",
];

const Events = {
  handlers: new Map(EVENT_NAMES.map((name) => [name, []])),

  on(name, handler) {
    const list = this.handlers.get(name);
    if (!list) throw new Error(`Unknown host event ${name}`);
    list.push(handler);
  },

  emit(name, arg) {
    for (const handler of this.handlers.get(name)) {
      try {
        handler(arg);
      } catch (err) {
        console.error(`${name} handler failed:`, err);
      }
    }
  },
};

// The host calls these as plain globals.
for (const name of EVENT_NAMES) {
  window[name] = (arg) => Events.emit(name, arg);
}

// The host sends the next frame only after the previous one is acknowledged.
Events.on("onShareFrame", () => Bridge.read("shareFrameDone"));

/* ---- Small helpers ------------------------------------------------------ */

const $ = (id) => document.getElementById(id);

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function clock(date = new Date()) {
  const pad = (n, width = 2) => String(n).padStart(width, "0");
  return `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.${pad(date.getMilliseconds(), 3)}`;
}

function truncate(text, max) {
  return text.length <= max ? text : `${text.slice(0, max)}… (${text.length} chars)`;
}

function base64Bytes(data) {
  const padding = data.endsWith("==") ? 2 : data.endsWith("=") ? 1 : 0;
  return Math.max(0, Math.floor((data.length * 3) / 4) - padding);
}

function formatBytes(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(2)} MB`;
}

/* ---- Header ------------------------------------------------------------- */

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

/* ---- Device ------------------------------------------------------------- */

const DeviceSection = {
  facts: [
    ["Platform", "platform"],
    ["Version", "version"],
    ["Device name", "deviceName"],
    ["Language", "language"],
    ["Device code", "deviceCode"],
    ["Machine id", "machineId"],
  ],
  permissions: [
    ["Touch control", "touchAllowed"],
    ["Screen capture", "screenAllowed"],
  ],

  init() {
    $("device-refresh").addEventListener("click", () => this.render());
    // Permissions are usually granted in system settings while the app is in the background.
    Events.on("onAppResume", () => this.render());
    this.render();
  },

  render() {
    const list = $("device-facts");
    list.replaceChildren();
    for (const [label, method] of this.facts) {
      const value = Bridge.read(method);
      const present = value !== undefined && value !== null && value !== "";
      this.addRow(list, label, present ? String(value) : "—", present ? "" : "not available");
    }
    for (const [label, method] of this.permissions) {
      const value = Bridge.read(method);
      if (typeof value !== "boolean") {
        this.addRow(list, label, "—", "not available");
        continue;
      }
      const pill = el("span", value ? "pill pill-yes" : "pill pill-no", value ? "granted" : "not granted");
      this.addRow(list, label, pill);
    }
  },

  addRow(list, label, content, emptyTitle = "") {
    const dd = el("dd");
    dd.append(content);
    if (emptyTitle) {
      dd.classList.add("is-empty");
      dd.title = emptyTitle;
    }
    list.append(el("dt", "", label), dd);
  },
};

/* ---- Bridge playground -------------------------------------------------- */

const PlaygroundSection = {
  // [group, [[method, parameters, reply], ...]]
  methods: [
    ["Device", [
      ["platform", "", "text"],
      ["version", "", "text"],
      ["deviceName", "", "text"],
      ["language", "", "text"],
      ["deviceCode", "", "text"],
      ["machineId", "", "text"],
      ["keepAwake", "on", "null"],
    ]],
    ["Clipboard and links", [
      ["getClipboard", "", "text"],
      ["setClipboard", "text", "null"],
      ["open", "url", "null"],
      ["fetchContact", "serverBaseUrl", "null, then onSalesContact"],
    ]],
    ["Window", [
      ["dragWindow", "", "null"],
      ["newTab", "", "null"],
      ["restart", "", "null"],
      ["exit", "", "quits, no reply"],
    ]],
    ["Protected text", [
      ["protect", "text", "text"],
      ["unprotect", "text", "text"],
    ]],
    ["Files", [
      ["saveBegin", "fileName", "text id"],
      ["saveAppend", "id, base64", "boolean"],
      ["saveEnd", "id", "text path"],
      ["saveIntoBegin", "folder, fileName", "text id"],
      ["addFolder", "", "null, then onFolderPicked"],
      ["listFolder", "path", "text (JSON array)"],
      ["fileSize", "path", "number"],
      ["readFile", "path, offset, count", "text (base64)"],
      ["makeFolder", "parent, name", "boolean"],
      ["deleteDoc", "path", "boolean"],
      ["renameDoc", "path, newName", "boolean"],
      ["openFolder", "name", "null"],
      ["reveal", "path", "null"],
    ]],
    ["Notifications", [
      ["askNotifications", "", "null"],
      ["notify", "title, body", "null"],
    ]],
    ["Permissions", [
      ["touchAllowed", "", "boolean"],
      ["screenAllowed", "", "boolean"],
      ["openTouchSettings", "", "null"],
      ["openScreenSettings", "", "null"],
    ]],
    ["Screen share", [
      ["startShare", "", "null, then onShareState / onShareFrame"],
      ["stopShare", "", "null"],
      ["shareSize", "", "text \"w,h\""],
      ["shareFrameDone", "", "null"],
      ["remoteInput", "jsonText", "null"],
    ]],
  ],

  // Calls that end or reload the app need a second, deliberate click.
  guarded: {
    exit: "exit() quits the application immediately.",
    restart: "restart() restarts the application; this page will reload.",
  },

  init() {
    this.signatures = new Map();
    const select = $("pg-method");
    for (const [group, entries] of this.methods) {
      const optgroup = el("optgroup");
      optgroup.label = group;
      for (const [name, params, reply] of entries) {
        optgroup.append(new Option(name, name));
        this.signatures.set(name, `${name}(${params}) → ${reply}`);
      }
      select.append(optgroup);
    }

    select.addEventListener("change", () => {
      this.hideConfirm();
      this.showSignature();
    });
    $("pg-args").addEventListener("input", () => $("pg-args").classList.remove("is-invalid"));
    $("pg-args").addEventListener("keydown", (event) => {
      if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        this.request();
      }
    });
    $("pg-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.request();
    });
    $("pg-confirm-yes").addEventListener("click", () => {
      this.hideConfirm();
      this.run();
    });
    $("pg-confirm-no").addEventListener("click", () => this.hideConfirm());
    this.showSignature();
  },

  showSignature() {
    $("pg-signature").textContent = this.signatures.get($("pg-method").value);
  },

  request() {
    const name = $("pg-method").value;
    if (!this.guarded[name]) {
      this.run();
      return;
    }
    $("pg-confirm-text").textContent = this.guarded[name];
    $("pg-confirm-yes").textContent = `Call ${name}`;
    $("pg-confirm").hidden = false;
    $("pg-confirm-no").focus();
  },

  hideConfirm() {
    $("pg-confirm").hidden = true;
  },

  parseArgs() {
    const text = $("pg-args").value.trim() || "[]";
    let args;
    try {
      args = JSON.parse(text);
    } catch (err) {
      throw new Error(`Arguments are not valid JSON: ${err.message}`);
    }
    if (!Array.isArray(args)) throw new Error("Arguments must be a JSON array, for example [\"text\", 1].");
    return args;
  },

  run() {
    const name = $("pg-method").value;
    let args;
    try {
      args = this.parseArgs();
    } catch (err) {
      $("pg-args").classList.add("is-invalid");
      this.showError(err.message);
      return;
    }

    const started = performance.now();
    let value;
    try {
      value = Bridge.call(name, args);
    } catch (err) {
      this.showError(err.message);
      return;
    }
    this.showReply(value, performance.now() - started);
  },

  showReply(value, elapsed) {
    const kind = value === null ? "null" : typeof value;
    let text;
    if (value === undefined) text = "undefined: the host refused the call";
    else if (typeof value === "string") text = truncate(JSON.stringify(value), 20000);
    else if (kind === "object") text = JSON.stringify(value, null, 2);
    else text = String(value);

    this.showResult(kind, text, `${elapsed.toFixed(2)} ms`, value === undefined ? "is-refused" : "");
  },

  showError(message) {
    this.showResult("error", message, "", "is-error");
  },

  showResult(kind, text, time, state) {
    const type = $("pg-type");
    type.textContent = kind;
    type.className = state ? `type ${state}` : "type";
    $("pg-time").textContent = time;
    $("pg-value").textContent = text;
    $("pg-value").classList.toggle("is-error", state === "is-error");
    $("pg-reply").hidden = false;
  },
};

/* ---- Event log ---------------------------------------------------------- */

const EventLogSection = {
  limit: 200,
  frames: null, // the newest share-frame row, updated in place while frames keep coming

  init() {
    $("events-clear").addEventListener("click", () => this.clear());
    for (const name of EVENT_NAMES) {
      if (name === "onShareFrame") continue;
      Events.on(name, (arg) => this.add(name, this.describe(arg)));
    }
    Events.on("onShareFrame", (data) => this.addFrame(data));
  },

  describe(arg) {
    if (arg === undefined) return "";
    if (typeof arg !== "string") return truncate(String(arg), 120);
    // JSON payloads read better unescaped; other text is quoted so blanks stay visible.
    return truncate(/^\s*[[{]/.test(arg) ? arg : JSON.stringify(arg), 120);
  },

  add(name, detail) {
    const list = $("events-list");
    const row = el("li");
    row.append(el("span", "log-time", clock()), el("span", "log-name", name));
    const detailNode = el("span", "log-detail", detail);
    row.append(detailNode);
    list.prepend(row);
    while (list.children.length > this.limit) list.lastElementChild.remove();
    $("events-empty").hidden = true;
    return { row, detailNode };
  },

  addFrame(data) {
    const size = formatBytes(typeof data === "string" ? base64Bytes(data) : 0);
    const list = $("events-list");
    if (this.frames && this.frames.row === list.firstElementChild) {
      this.frames.count += 1;
      this.frames.row.querySelector(".log-time").textContent = clock();
    } else {
      this.frames = { ...this.add("onShareFrame", ""), count: 1 };
    }
    const count = this.frames.count;
    this.frames.detailNode.textContent = `${count} frame${count === 1 ? "" : "s"}, last ${size} JPEG`;
  },

  clear() {
    $("events-list").replaceChildren();
    $("events-empty").hidden = false;
    this.frames = null;
  },
};

/* ---- Start -------------------------------------------------------------- */

const SECTIONS = [HeaderSection, DeviceSection, PlaygroundSection, EventLogSection];

for (const section of SECTIONS) {
  try {
    section.init();
  } catch (err) {
    console.error("Section failed to start:", err);
  }
}
