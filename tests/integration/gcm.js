// node gcm.js seal KEY_HEX TEXT_HEX | open KEY_HEX BASE64
//
// Protected texts sealed and opened with Node's own AES-GCM, to check the host against an
// implementation that shares no code with it: Base64 of nonce (12 bytes), ciphertext and
// tag (16 bytes), no associated data. `open` prints the text as hex and fails on a bad box.
'use strict';
const crypto = require('crypto');

const [mode, keyHex, input] = process.argv.slice(2);
const key = Buffer.from(keyHex, 'hex');
const algorithm = `aes-${key.length * 8}-gcm`;

if (mode === 'seal') {
  const nonce = crypto.randomBytes(12);
  const cipher = crypto.createCipheriv(algorithm, key, nonce);
  const body = Buffer.concat([cipher.update(Buffer.from(input, 'hex')), cipher.final()]);
  process.stdout.write(Buffer.concat([nonce, body, cipher.getAuthTag()]).toString('base64'));
} else if (mode === 'open') {
  const box = Buffer.from(input, 'base64');
  const decipher = crypto.createDecipheriv(algorithm, key, box.subarray(0, 12));
  decipher.setAuthTag(box.subarray(box.length - 16));
  const text = Buffer.concat([decipher.update(box.subarray(12, box.length - 16)), decipher.final()]);
  process.stdout.write(text.toString('hex'));
} else {
  process.stderr.write('usage: node gcm.js seal KEY_HEX TEXT_HEX | open KEY_HEX BASE64\n');
  process.exit(2);
}
