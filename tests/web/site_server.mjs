// The installable site on 127.0.0.1, served as a static web server serves it, for the tests
// that visit it as a school's pupils would.
import {readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {dirname, extname, join, normalize, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const kSiteDir = resolve(process.env.BRUNOMEL_SITE ?? `${here}/../../build/web/site`);

// What many school platforms send with every page.
export const kStrictPolicy =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
  "img-src 'self' data:; worker-src 'self'; manifest-src 'self'";

const kTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// A static server of a site's folder: the folder's index.html for "/", 404 for what is not
// there, with `headers` on every answer. `route(url, response, headers)` may answer a path of
// the harness's own first (true when it did); `edit(file, body)` may change a file on its way.
// Remembers what was asked; `serving.dir` may change to serve another build at the same address.
export function ServeSite({dir = kSiteDir, headers = {}, route, edit} = {}) {
  const serving = {dir, asked: []};
  const Headers = (type) => ({'Content-Type': type, ...headers});
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://x');
    const path = url.pathname;
    serving.asked.push(path);
    if (route?.(url, response, Headers)) return;
    const file = join(serving.dir, normalize(path.endsWith('/') ? `${path}index.html` : path));
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    if (edit) body = edit(file, body);
    response.writeHead(200, Headers(kTypes[extname(file)] ?? 'application/octet-stream')).end(body);
  });
  serving.server = server;
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () => {
      serving.origin = `http://127.0.0.1:${server.address().port}`;
      done(serving);
    }),
  );
}

export const StopServing = (server) =>
  new Promise((done) => {
    server.close(done);
    server.closeAllConnections();
  });
