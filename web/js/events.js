/* Host events: the host calls plain globals; cards subscribe with Events.on. */
"use strict";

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
