/* Device card: facts and permissions. */
"use strict";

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
