/* Access to the host object, window.AndroidApp. */
"use strict";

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
