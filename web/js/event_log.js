/* Event log card: every host event as it comes. */
"use strict";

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
