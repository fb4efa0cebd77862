/* System card: clipboard, keep-awake, notifications, links and the last menu command. */
"use strict";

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
