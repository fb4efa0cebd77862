/* Protection card: protect and unprotect text, and the sales contact lookup. */
"use strict";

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
