// node branding_server.js CERT_DIR LOG_FILE
//
// Servers for the contact lookup tests, all on 127.0.0.1: `https` with a certificate from
// the test's CA, `untrusted` with one from another CA, plain `http`, and `silent`, which
// accepts connections and never says a word. Every request, connection to `http` or
// `silent`, failed handshake and end of a connection that got no answer is logged as a
// line; the ports go to LOG_FILE.ports as JSON once all servers listen.
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const net = require('net');
const path = require('path');

const [certs, logFile] = process.argv.slice(2);
const log = (line) => fs.appendFileSync(logFile, line + '\n');
const pem = (name) => fs.readFileSync(path.join(certs, name));
const ports = {};
const capLength = 524288;

const json = (value) => JSON.stringify(value);
// A JSON object followed by spaces up to `length` bytes.
const padded = (value, length) => json(value) + ' '.repeat(length - Buffer.byteLength(json(value)));

const send = (status, body, headers = {}) => (request, response) => {
  response.writeHead(status, {'Content-Type': 'application/json', ...headers});
  response.end(body);
};
const routes = {
  '/ok': send(200, json({salesEmail: 'sales@example.test', salesPhone: '+1 555 0100', salesAddress: '1 Main St'})),
  '/mixed': send(200, json({salesEmail: 'zoë@example.test', salesPhone: 12345,
                            salesAddress: 'Straße 1\n"東京"', salesExtra: true})),
  '/odd': send(200, json({salesEmail: null, salesPhone: '+1 555', salesAddress: {street: 'x'}})),
  '/below': send(200, padded({salesEmail: 'below'}, capLength - 1)),
  '/exact': send(200, padded({salesEmail: 'exact'}, capLength)),
  '/missing': send(404, json({salesEmail: 'missing'})),
  '/array': send(200, json([{salesEmail: 'array'}])),
  '/text': send(200, 'salesEmail: text'),
  '/hop': (request, response) => send(302, '', {Location: `https://127.0.0.1:${ports.https}/ok/api/branding`})(request, response),
  '/down': (request, response) => send(302, '', {Location: `http://127.0.0.1:${ports.http}/ok/api/branding`})(request, response),
  // No length given: only the reader's own cap ends it.
  '/big': (request, response) => {
    response.writeHead(200, {'Content-Type': 'application/json'});
    const body = padded({salesEmail: 'big'}, 4 * capLength);
    for (let at = 0; at < body.length; at += 65536) response.write(body.slice(at, at + 65536));
    response.end();
  },
  '/slow': (request, response) => setTimeout(() => {
    routes['/ok'](request, response);
    log('sent /slow');
  }, 1500),
  '/hang': (request) => request.socket.on('close', () => log('closed /hang')),
};

const handler = (name) => (request, response) => {
  log(`${name} ${request.method} ${request.url}`);
  const route = routes[request.url.replace(/\/api\/branding$/, '')];
  if (route) route(request, response);
  else send(404, '')(request, response);
};

const tls = (key, cert) => ({key: pem(key), cert: pem(cert)});
const servers = {
  https: https.createServer(tls('server.key', 'server.pem'), handler('https')),
  untrusted: https.createServer(tls('other.key', 'other.pem'), handler('untrusted')),
  http: http.createServer(handler('http')),
  silent: net.createServer((socket) => {
    log('silent connect');
    // Read what comes, so that the client's hang-up is seen.
    socket.resume();
    socket.on('error', () => {});
    socket.on('close', () => log('silent closed'));
  }),
};
for (const name of ['https', 'untrusted']) servers[name].on('tlsClientError', () => log(`${name} handshake failed`));
servers.http.on('connection', () => log('http connect'));

let listening = 0;
for (const [name, server] of Object.entries(servers)) {
  server.listen(0, '127.0.0.1', () => {
    ports[name] = server.address().port;
    if (++listening < Object.keys(servers).length) return;
    fs.writeFileSync(logFile + '.ports.part', json(ports));
    fs.renameSync(logFile + '.ports.part', logFile + '.ports');
  });
}
