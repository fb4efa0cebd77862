/* Tumo Velto host console.
 *
 * One script per card, loaded in order by app.html after the shared ones
 * (helpers, bridge, events). Each card is an object with an init() method and
 * is listed in SECTIONS below; host events reach cards through
 * Events.on(name, handler). To add a card: put a <section class="card"> in
 * app.html, write its script in js/, load it before this one, and add it to
 * SECTIONS.
 */
"use strict";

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
