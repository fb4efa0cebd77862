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

/* ---- Files -------------------------------------------------------------- */

/** The last part of a path ("/" for the root). */
function baseName(path) {
  const trimmed = path.replace(/\/+$/, "");
  return trimmed === "" ? "/" : trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

function joinPath(folder, name) {
  return folder.endsWith("/") ? folder + name : `${folder}/${name}`;
}

function base64ToBytes(data) {
  const text = atob(data);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/** The Base64 text of a blob, read without blocking the page. */
function blobBase64(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

// Bridge calls are synchronous; a pause between chunks lets the progress bar draw.
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

const FilesSection = {
  // The most readFile returns at once; saves use the same size.
  chunkBytes: 1024 * 1024,
  // The picked folder being browsed and the folder shown in it; both null for the list of
  // picked folders.
  root: null,
  path: null,
  busy: false,
  nameAction: null,

  init() {
    $("files-add").addEventListener("click", () => Bridge.read("addFolder"));
    Events.on("onFolderPicked", () => {
      if (this.root === null) this.render();
    });
    $("files-up").addEventListener("click", () => this.up());
    $("files-new").addEventListener("click", () =>
      this.askName("New folder name", "", (name) => this.makeFolder(name)));
    $("files-upload").addEventListener("change", (event) => this.upload(event.target));
    $("files-name-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.submitName();
    });
    $("files-name-cancel").addEventListener("click", () => this.hideName());
    $("files-name").addEventListener("keydown", (event) => {
      if (event.key === "Escape") this.hideName();
    });
    for (const button of document.querySelectorAll("[data-open-folder]")) {
      button.addEventListener("click", () => Bridge.read("openFolder", [button.dataset.openFolder]));
    }
    this.render();
  },

  entries(path) {
    try {
      const list = JSON.parse(Bridge.read("listFolder", [path]) || "[]");
      if (!Array.isArray(list)) return [];
      if (path === "") return list;
      return list.sort((a, b) => (a.d === b.d ? a.n.localeCompare(b.n) : a.d ? -1 : 1));
    } catch (err) {
      console.warn("listFolder:", err);
      return [];
    }
  },

  render() {
    const inside = this.root !== null;
    const entries = this.entries(inside ? this.path : "");
    $("files-list").replaceChildren(...entries.map((entry) => this.row(entry)));
    const empty = $("files-empty");
    empty.hidden = entries.length > 0;
    empty.textContent = inside ? "This folder is empty." : "No folders yet. Add one to browse it here.";
    $("files-up").disabled = !inside;
    $("files-new").disabled = !inside || this.busy;
    $("files-upload").disabled = !inside || this.busy;
    $("files-upload-label").classList.toggle("is-disabled", !inside || this.busy);
    this.renderCrumbs();
  },

  renderCrumbs() {
    const nav = $("files-crumbs");
    nav.replaceChildren();
    const crumbs = [["Folders", null, null]];
    if (this.root !== null) {
      crumbs.push([baseName(this.root), this.root, this.root]);
      let at = this.root;
      for (const part of this.path.slice(this.root.length).split("/").filter(Boolean)) {
        at = joinPath(at, part);
        crumbs.push([part, this.root, at]);
      }
    }
    crumbs.forEach(([label, root, path], index) => {
      if (index > 0) nav.append(el("span", "crumb-sep", "/"));
      if (index === crumbs.length - 1) {
        const here = el("span", "crumb is-here", label);
        here.setAttribute("aria-current", "location");
        nav.append(here);
        return;
      }
      const link = el("button", "crumb", label);
      link.type = "button";
      link.addEventListener("click", () => this.go(root, path));
      nav.append(link);
    });
  },

  row(entry) {
    const row = el("li", entry.d ? "file-row is-folder" : "file-row");
    row.append(el("span", "file-icon"));
    if (entry.d) {
      const open = el("button", "file-name file-open", entry.n);
      open.type = "button";
      open.title = entry.u;
      open.addEventListener("click", () => this.go(this.root ?? entry.u, entry.u));
      row.append(open);
    } else {
      const name = el("span", "file-name", entry.n);
      name.title = entry.u;
      row.append(name);
    }
    row.append(el("span", "file-size", entry.d ? "" : formatBytes(entry.s ?? 0)));
    const actions = el("span", "file-actions");
    if (this.root !== null) {
      if (!entry.d) actions.append(this.action("Download", () => this.download(entry)));
      actions.append(
        this.action("Rename", () => this.askName(`Rename “${entry.n}” to`, entry.n, (name) => this.rename(entry, name))),
        this.action("Trash", () => this.trash(entry), "is-danger"),
      );
    }
    row.append(actions);
    return row;
  },

  action(label, handler, extra = "") {
    const button = el("button", `btn btn-quiet btn-small ${extra}`.trim(), label);
    button.type = "button";
    button.disabled = this.busy;
    button.addEventListener("click", handler);
    return button;
  },

  go(root, path) {
    this.hideName();
    this.root = root;
    this.path = path;
    this.render();
  },

  up() {
    if (this.root === null) return;
    if (this.path === this.root) {
      this.go(null, null);
      return;
    }
    const parent = this.path.slice(0, this.path.lastIndexOf("/")) || "/";
    this.go(this.root, parent);
  },

  askName(label, value, action) {
    $("files-name-label").textContent = label;
    $("files-name").value = value;
    $("files-name-form").hidden = false;
    this.nameAction = action;
    const input = $("files-name");
    input.focus();
    // The name without its extension is what one usually changes.
    const dot = value.lastIndexOf(".");
    input.setSelectionRange(0, dot > 0 ? dot : value.length);
  },

  submitName() {
    const name = $("files-name").value.trim();
    if (name === "" || !this.nameAction) return;
    const action = this.nameAction;
    this.hideName();
    action(name);
  },

  hideName() {
    $("files-name-form").hidden = true;
    this.nameAction = null;
  },

  makeFolder(name) {
    const made = Bridge.read("makeFolder", [this.path, name]) === true;
    this.status(made ? `Created folder “${name}”.` : `Could not create “${name}”: the name may be taken.`, !made);
    this.render();
  },

  rename(entry, name) {
    if (name === entry.n) return;
    const renamed = Bridge.read("renameDoc", [entry.u, name]) === true;
    this.status(renamed ? `Renamed to “${name}”.` : `Could not rename “${entry.n}”: the name may be taken.`, !renamed);
    this.render();
  },

  trash(entry) {
    const trashed = Bridge.read("deleteDoc", [entry.u]) === true;
    this.status(trashed ? `Moved “${entry.n}” to the Trash.` : `Could not move “${entry.n}” to the Trash.`, !trashed);
    this.render();
  },

  async upload(input) {
    const file = input.files && input.files[0];
    input.value = "";
    if (!file || this.root === null) return;
    const folder = this.path;
    await this.transfer(`Uploading ${file.name}`, async () => {
      const id = Bridge.read("saveIntoBegin", [folder, file.name]);
      if (typeof id !== "string" || id === "") throw new Error(`Could not create “${file.name}” here.`);
      const shown = await this.save(id, file, (done, total) => this.progress(done / total, done, total));
      this.status(`Uploaded to ${shown}.`);
    });
  },

  async download(entry) {
    await this.transfer(`Downloading ${entry.n}`, async () => {
      // Reading is the first half of the bar, saving the second.
      const blob = await this.readWhole(entry, (done, total) => this.progress(done / total / 2, done, total));
      const id = Bridge.read("saveBegin", [entry.n]);
      if (typeof id !== "string" || id === "") throw new Error("Could not create the file among the received files.");
      const shown = await this.save(id, blob, (done, total) => this.progress(0.5 + done / total / 2, done, total));
      this.status(`Saved to ${shown}.`, false, shown);
    });
  },

  /** Reads a file of a picked folder into a Blob. */
  async readWhole(entry, report) {
    const total = Bridge.read("fileSize", [entry.u]);
    if (typeof total !== "number" || total < 0) throw new Error(`Could not read “${entry.n}”.`);
    const parts = [];
    let done = 0;
    while (done < total) {
      const data = Bridge.read("readFile", [entry.u, done, this.chunkBytes]);
      if (typeof data !== "string" || data === "") break;
      const bytes = base64ToBytes(data);
      parts.push(bytes);
      done += bytes.length;
      report(done, total);
      await nextTurn();
    }
    if (done < total) throw new Error(`“${entry.n}” got shorter while it was read.`);
    return new Blob(parts);
  },

  /** Writes the blob into the open save stream in chunks and closes it; gives the shown path. */
  async save(id, blob, report) {
    let failure = null;
    try {
      for (let at = 0; at < blob.size; at += this.chunkBytes) {
        const data = await blobBase64(blob.slice(at, at + this.chunkBytes));
        if (Bridge.read("saveAppend", [id, data]) !== true) throw new Error("Writing failed; the disk may be full.");
        report(Math.min(at + this.chunkBytes, blob.size), blob.size);
      }
    } catch (err) {
      failure = err;
    }
    // Closing keeps what was written, so the stream is closed either way.
    const shown = Bridge.read("saveEnd", [id]);
    if (failure) throw failure;
    return shown;
  },

  /** Runs one transfer with the progress bar shown and the other file actions held. */
  async transfer(label, work) {
    if (this.busy) return;
    this.busy = true;
    this.render();
    $("files-transfer-name").textContent = label;
    $("files-transfer").hidden = false;
    this.progress(0, 0, 0);
    try {
      await work();
    } catch (err) {
      this.status(err.message || String(err), true);
    } finally {
      $("files-transfer").hidden = true;
      this.busy = false;
      this.render();
    }
  },

  progress(fraction, done, total) {
    const percent = Math.round(Math.min(Math.max(fraction, 0), 1) * 100);
    $("files-progress-fill").style.width = `${percent}%`;
    $("files-progress").setAttribute("aria-valuenow", String(percent));
    $("files-transfer-amount").textContent = total > 0 ? `${formatBytes(done)} of ${formatBytes(total)}` : "";
  },

  status(text, failed = false, revealPath = null) {
    $("files-status").hidden = false;
    $("files-status").classList.toggle("is-error", failed);
    $("files-status-text").textContent = text;
    const reveal = $("files-reveal");
    reveal.hidden = revealPath === null;
    reveal.onclick = revealPath === null ? null : () => Bridge.read("reveal", [revealPath]);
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

/* ---- System ------------------------------------------------------------- */

const SystemSection = {
  laterSeconds: 5,
  laterTimer: 0,

  init() {
    $("clip-read").addEventListener("click", () => this.readClipboard());
    // The clipboard may have changed while the app was elsewhere; a shown copy stays current.
    Events.on("onClipChanged", () => {
      if (!$("clip-text").hidden) this.readClipboard();
    });
    $("clip-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.copy();
    });

    // The host has no getter, so the switch and the host start from the same state.
    const awake = $("keep-awake");
    awake.checked = false;
    Bridge.read("keepAwake", [false]);
    awake.addEventListener("change", () => Bridge.read("keepAwake", [awake.checked]));

    $("notify-ask").addEventListener("click", () => {
      Bridge.read("askNotifications");
      this.notifyStatus("Asked the system for permission to notify.");
    });
    $("notify-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.sendNotification();
    });
    $("notify-later").addEventListener("click", () => this.toggleLater());

    for (const button of document.querySelectorAll("[data-open-url]")) {
      button.title = button.dataset.openUrl;
      button.addEventListener("click", () => Bridge.read("open", [button.dataset.openUrl]));
    }

    Events.on("onMenu", (identifier) => this.showMenu(identifier));
  },

  readClipboard() {
    const value = Bridge.read("getClipboard");
    const box = $("clip-text");
    box.hidden = false;
    box.classList.toggle("is-empty", typeof value !== "string" || value === "");
    if (typeof value !== "string") box.textContent = "getClipboard() is not available.";
    else box.textContent = value === "" ? "(the clipboard holds no text)" : truncate(value, 4000);
    $("clip-read-time").textContent = `read at ${clock()}`;
  },

  copy() {
    const text = $("clip-input").value;
    const status = $("clip-status");
    status.hidden = false;
    if (!Bridge.has("setClipboard")) {
      status.textContent = "setClipboard() is not available.";
      status.className = "note is-error";
      return;
    }
    Bridge.read("setClipboard", [text]);
    status.textContent = `Copied ${text.length} character${text.length === 1 ? "" : "s"} at ${clock()}.`;
    status.className = "note is-ok";
  },

  notifyStatus(text) {
    $("notify-status").textContent = text;
  },

  sendNotification() {
    Bridge.read("notify", [$("notify-title").value, $("notify-body").value]);
    this.notifyStatus(document.hasFocus()
      ? `Sent at ${clock()}, but this window is in front, so nothing shows.`
      : `Sent at ${clock()}.`);
  },

  toggleLater() {
    const button = $("notify-later");
    if (this.laterTimer) {
      clearInterval(this.laterTimer);
      this.laterTimer = 0;
      button.textContent = `Send in ${this.laterSeconds} s`;
      this.notifyStatus("Cancelled.");
      return;
    }
    let left = this.laterSeconds;
    const tick = () => {
      if (left === 0) {
        clearInterval(this.laterTimer);
        this.laterTimer = 0;
        button.textContent = `Send in ${this.laterSeconds} s`;
        this.sendNotification();
        return;
      }
      button.textContent = `Cancel (${left} s)`;
      this.notifyStatus(`Sending in ${left} s: switch to another window now.`);
      left -= 1;
    };
    tick();
    this.laterTimer = setInterval(tick, 1000);
  },

  showMenu(identifier) {
    const row = $("menu-last");
    row.classList.remove("is-empty");
    row.replaceChildren(String(identifier), el("span", "muted small", ` at ${clock()}`));
  },
};

/* ---- Protection --------------------------------------------------------- */

const ProtectionSection = {
  // The host gives up on the server after 5 s and then stays silent.
  contactWaitMs: 6000,
  contactTimer: 0,

  init() {
    $("protect-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.protect();
    });
    $("protect-use").addEventListener("click", () => {
      $("unprotect-input").value = $("protect-value").textContent;
      this.unprotect();
    });
    $("unprotect-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.unprotect();
    });
    $("contact-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.lookUp();
    });
    Events.on("onSalesContact", (text) => this.showContact(text));
  },

  protect() {
    const value = Bridge.read("protect", [$("protect-input").value]);
    const ok = typeof value === "string" && value !== "";
    $("protect-value").textContent = ok ? value : "could not protect";
    $("protect-value").classList.toggle("is-error", !ok);
    $("protect-use").hidden = !ok;
    $("protect-output").hidden = false;
  },

  unprotect() {
    const value = Bridge.read("unprotect", [$("unprotect-input").value]);
    const ok = typeof value === "string" && value !== "";
    const box = $("unprotect-value");
    box.textContent = ok ? value : "could not unprotect";
    box.classList.toggle("is-error", !ok);
    box.hidden = false;
  },

  contactStatus(text, state = "") {
    const status = $("contact-status");
    status.textContent = text;
    status.className = state ? `note ${state}` : "note";
    status.hidden = false;
  },

  lookUp() {
    const base = $("contact-url").value.trim();
    clearTimeout(this.contactTimer);
    this.contactTimer = 0;
    $("contact-facts").hidden = true;
    // The host asks https: servers only and says nothing about any other address.
    if (!/^https:\/\/[^/]/i.test(base)) {
      this.contactStatus("Enter an https: address, for example https://server.example.org.", "is-error");
      return;
    }
    Bridge.read("fetchContact", [base]);
    this.contactStatus(`Waiting for ${base}…`);
    this.contactTimer = setTimeout(() => {
      this.contactTimer = 0;
      this.contactStatus(`No answer after ${this.contactWaitMs / 1000} s.`, "is-error");
    }, this.contactWaitMs);
  },

  showContact(text) {
    clearTimeout(this.contactTimer);
    this.contactTimer = 0;
    let contact;
    try {
      contact = JSON.parse(text);
    } catch (err) {
      this.contactStatus(`Received an answer that is not JSON: ${err.message}`, "is-error");
      return;
    }
    if (contact === null || typeof contact !== "object") {
      this.contactStatus("Received an answer that is not a JSON object.", "is-error");
      return;
    }
    for (const key of ["email", "phone", "address"]) {
      const value = typeof contact[key] === "string" ? contact[key] : "";
      const cell = $(`contact-${key}`);
      cell.textContent = value === "" ? "—" : value;
      cell.classList.toggle("is-empty", value === "");
    }
    $("contact-facts").hidden = false;
    this.contactStatus(`Received at ${clock()}.`, "is-ok");
  },
};

/* ---- Screen share ------------------------------------------------------- */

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

/* ---- Remote input pad ----------------------------------------------------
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

/* ---- Start -------------------------------------------------------------- */

const SECTIONS = [
  HeaderSection,
  DeviceSection,
  PlaygroundSection,
  FilesSection,
  EventLogSection,
  SystemSection,
  ProtectionSection,
  ShareSection,
  PadSection,
];

for (const section of SECTIONS) {
  try {
    section.init();
  } catch (err) {
    console.error("Section failed to start:", err);
  }
}
