// Development file server: serves the page directory (the folder that holds this script)
// read-only, so the page runs in an ordinary browser without the desktop host.
//
//   node web/serve.mjs [port]        (port 5190 when absent)
//
// Node's standard library only. Files are read afresh on every request and sent with
// cache-control no-store, so an edited module shows on the next reload.
import { realpathSync } from 'node:fs';
import { readFile, realpath } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const USAGE = 'usage: node web/serve.mjs [port]';
const DEFAULT_PORT = 5190;

// The real path, so that the check after resolving symbolic links compares like with like even
// when the checkout itself is reached through a link.
const ROOT = realpathSync(dirname(fileURLToPath(import.meta.url))) + sep;

const TYPES = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.js', 'text/javascript'],
  ['.png', 'image/png'],
  ['.webp', 'image/webp'],
  ['.json', 'application/json'],
]);

/** The content type of a file path by its last extension, exactly as written. */
function contentType(path) {
  return TYPES.get(extname(path)) ?? 'application/octet-stream';
}

/**
 * The port from the command-line argument: 5190 when absent or empty, else a whole number
 * from 1 to 65535 written in decimal digits; null for anything else.
 */
function parsePort(arg) {
  if (arg === undefined || arg === '') return DEFAULT_PORT;
  if (!/^[0-9]+$/.test(arg)) return null;
  const port = Number(arg);
  return port >= 1 && port <= 65535 ? port : null;
}

/**
 * Maps a request target to a file under the root.
 * @returns {{status: 400} | {status: 403} | {file: string}}
 */
function locate(target) {
  let path;
  try {
    // Read against a fixed base: the query and fragment fall away and dot segments (also
    // their encoded forms %2e) are resolved before decoding.
    path = decodeURIComponent(new URL(target, 'http://localhost').pathname);
  } catch {
    return { status: 400 };
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(ROOT, path));
  // Decoded slashes and dots can still climb here (%2f, ..%2f): the text check catches them.
  if (!file.startsWith(ROOT)) return { status: 403 };
  return { file };
}

async function answer(req, res) {
  const where = locate(req.url);
  if (where.status === 400) {
    res.writeHead(400);
    res.end('bad request');
    return;
  }
  if (where.status === 403) {
    res.writeHead(403);
    res.end();
    return;
  }
  let body;
  try {
    // A symbolic link inside the root may point anywhere: judge where it really leads.
    const real = await realpath(where.file);
    if (!real.startsWith(ROOT)) {
      res.writeHead(403);
      res.end();
      return;
    }
    body = await readFile(real);
  } catch {
    // Missing, a directory, no access, a NUL byte in the name: all simply not there.
    res.writeHead(404);
    res.end('not found');
    return;
  }
  res.writeHead(200, { 'content-type': contentType(where.file), 'cache-control': 'no-store' });
  res.end(body);
}

const port = parsePort(process.argv[2]);
if (port === null) {
  process.stderr.write(`serve: ${JSON.stringify(process.argv[2])} is not a port number (1 to 65535)\n${USAGE}\n`);
  process.exit(2);
}

const server = createServer((req, res) => {
  answer(req, res).catch((err) => {
    // Nothing above should throw; if something does, this request fails and the server goes on.
    console.error('serve:', err);
    if (!res.headersSent) res.writeHead(500);
    res.end();
  });
});
server.on('error', (err) => {
  process.stderr.write(`serve: cannot listen on port ${port}: ${err.message}\n`);
  process.exit(1);
});
server.listen(port, '0.0.0.0', () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
