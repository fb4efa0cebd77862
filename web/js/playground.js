/* Bridge playground card: call any method with JSON arguments. */
"use strict";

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
