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

/* ---- Start -------------------------------------------------------------- */

const SECTIONS = [HeaderSection, DeviceSection, PlaygroundSection, FilesSection, EventLogSection];

for (const section of SECTIONS) {
  try {
    section.init();
  } catch (err) {
    console.error("Section failed to start:", err);
  }
}
