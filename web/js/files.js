/* Files card: browse the picked folders, upload, download, rename and trash. */
"use strict";

/** The last part of a path ("/" for the root). */
function baseName(path) {
  const trimmed = path.replace(/\/+$/, "");
  return trimmed === "" ? "/" : trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

function joinPath(folder, name) {
  return folder.endsWith("/") ? folder + name : `${folder}/${name}`;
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
