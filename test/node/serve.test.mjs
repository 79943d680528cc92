// The development file server, started for real as a child process and asked over real sockets.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFile, mkdir, mkdtemp, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { request } from 'node:http';
import { createConnection, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, WEB } from '../browser/harness.mjs';

const SERVE = join(WEB, 'serve.mjs');

/** Starts a copy of the server script; resolves with the first line it printed. */
function start(script, args, options = {}) {
  const proc = spawn(process.execPath, [script, ...args], { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  let out = '';
  let err = '';
  proc.stderr.on('data', (d) => { err += d; });
  const ready = new Promise((resolve, reject) => {
    proc.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    proc.on('exit', (code) => reject(new Error(`server exited ${code}: ${err}`)));
  });
  const stop = () => new Promise((resolve) => {
    if (proc.exitCode !== null || proc.signalCode !== null) return resolve();
    proc.once('exit', () => resolve());
    proc.kill();
  });
  return { proc, ready, stop, stderr: () => err };
}

async function startOn(script, options) {
  const port = await freePort();
  const server = start(script, [String(port)], options);
  await server.ready;
  return { ...server, port };
}

/** Sends one request with the target exactly as given; resolves with status, headers and body. */
function get(port, target, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path: target, method }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

/** Writes a raw request line, for targets that an HTTP client would not send as they are. */
function raw(port, target) {
  return new Promise((resolve, reject) => {
    const sock = createConnection({ host: '127.0.0.1', port }, () => {
      sock.write(`GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    });
    let text = '';
    sock.setEncoding('latin1');
    sock.on('data', (d) => { text += d; });
    sock.on('end', () => resolve({ status: Number(text.split(' ')[1]), text }));
    sock.on('error', reject);
  });
}

describe('the page directory served by web/serve.mjs', () => {
  let server;
  let index;
  before(async () => {
    server = await startOn(SERVE);
    index = await readFile(join(WEB, 'index.html'));
  });
  after(() => server.stop());

  test('prints the loopback address with its port once listening', async () => {
    assert.equal((await server.ready), `http://127.0.0.1:${server.port}/`);
  });

  test('serves the markup for "/" and ignores queries, fragments and the method', async () => {
    for (const target of ['/', '/index.html', '/?desktop=1', '/index.html?gallery&looks=2,2', '/index.html#x', '/src/../index.html', '/%2e%2e/index.html', '/./index.html']) {
      for (const method of ['GET', 'POST']) {
        const r = await get(server.port, target, method);
        assert.equal(r.status, 200, `${method} ${target}`);
        assert.equal(r.headers['content-type'], 'text/html; charset=utf-8', target);
        assert.equal(r.headers['cache-control'], 'no-store', target);
        assert.deepEqual(r.body, index, target);
      }
    }
  });

  test('serves its own script as application/octet-stream', async () => {
    const r = await get(server.port, '/serve.mjs');
    assert.equal(r.status, 200);
    assert.equal(r.headers['content-type'], 'application/octet-stream');
    assert.deepEqual(r.body, await readFile(SERVE));
  });

  test('answers 404 "not found" without a cache header for what cannot be read', async () => {
    for (const target of ['/src/', '/src', '/assets', '/nothing.html', '/index.html%00', '/%00', '/index.html%00.png',
      '/%5c..%5cpackage.json', '/..%5c..%5cpackage.json', '/index.html/']) {
      const r = await get(server.port, target);
      assert.equal(r.status, 404, target);
      assert.equal(r.body.toString(), 'not found', target);
      assert.equal(r.headers['cache-control'], undefined, target);
      assert.equal(r.headers['content-type'], undefined, target);
    }
  });

  test('refuses with an empty 403 whatever climbs above the page directory once decoded', async () => {
    // package.json exists one level up: a server that let these through would answer 200.
    for (const target of ['/..%2fpackage.json', '/%2e%2e%2fpackage.json', '/src/..%2f..%2fpackage.json',
      '/%2e%2e%2f%2e%2e%2f%2e%2e%2f%2e%2e%2fetc%2fpasswd', '/..%2F..%2F..%2F..%2Fetc%2Fpasswd', '/..%2f', '/%2e%2e%2f']) {
      const r = await get(server.port, target);
      assert.equal(r.status, 403, target);
      assert.equal(r.body.length, 0, target);
      assert.equal(r.headers['cache-control'], undefined, target);
      assert.equal(r.headers['content-type'], undefined, target);
    }
  });

  test('plain dot segments and backslashes in the raw request line stay inside the directory', async () => {
    // The URL reading resolves them at the top, so they land on paths that do not exist there.
    for (const target of ['/../package.json', '/../../../../etc/passwd', '/..\\package.json', '/src/..\\..\\package.json']) {
      const r = await raw(server.port, target);
      assert.equal(r.status, 404, target);
    }
    assert.equal((await raw(server.port, '/../index.html')).status, 200);
  });

  test('answers a malformed percent-encoding with 400 and keeps serving', async () => {
    for (const target of ['/%', '/%zz.html', '/index%2.html', '/%c3%28', '/%ff', '/src/%e0%80']) {
      const r = await get(server.port, target);
      assert.equal(r.status, 400, target);
      assert.equal(r.headers['cache-control'], undefined, target);
      const ok = await get(server.port, '/');
      assert.equal(ok.status, 200, `after ${target}`);
    }
    assert.equal(server.proc.exitCode, null);
    assert.equal(server.stderr(), '');
  });

  test('answers 200 concurrent requests, all of them whole', async () => {
    const styles = await readFile(join(WEB, 'styles.html'));
    const targets = Array.from({ length: 200 }, (_, i) => (i % 2 ? '/styles.html' : `/?n=${i}`));
    const answers = await Promise.all(targets.map((t) => get(server.port, t)));
    answers.forEach((r, i) => {
      assert.equal(r.status, 200, targets[i]);
      assert.deepEqual(r.body, i % 2 ? styles : index, targets[i]);
    });
  });
});

describe('a copy of the server in a directory of its own', () => {
  let dir;
  let server;
  before(async () => {
    // A temporary page directory beside a secret that must not be reachable from it.
    dir = await mkdtemp(join(tmpdir(), 'mirelo-serve-'));
    const root = join(dir, 'web');
    await mkdir(join(root, 'sub'), { recursive: true });
    await copyFile(SERVE, join(root, 'serve.mjs'));
    await writeFile(join(dir, 'secret.txt'), 'secret');
    await mkdir(join(dir, 'outside'));
    await writeFile(join(dir, 'outside', 'a.html'), 'outside');
    await mkdir(join(dir, 'webby'));
    await writeFile(join(dir, 'webby', 'x.html'), 'sibling');
    const files = {
      'a.html': 'html', 'b.js': 'js', 'c.png': 'png', 'd.webp': 'webp', 'e.json': '{}',
      'f.PNG': 'upper', 'g.txt': 'text', 'noext': 'none', 'h.tar.json': 'last', 'sub/index.html': 'sub index',
    };
    for (const [name, text] of Object.entries(files)) await writeFile(join(root, name), text);
    await symlink(join(dir, 'secret.txt'), join(root, 'leak.html'));
    await symlink('../../secret.txt', join(root, 'sub', 'rel.json'));
    await symlink(join(dir, 'outside'), join(root, 'out'));
    await symlink(join(dir, 'webby'), join(root, 'sib'));
    await symlink(join(root, 'a.html'), join(root, 'inside.html'));
    await symlink(join(root, 'sub'), join(root, 'alias'));
    server = await startOn(join(root, 'serve.mjs'), { cwd: tmpdir() });
  });
  after(async () => {
    await server?.stop();
    await rm(dir, { recursive: true, force: true });
  });

  test('types files by their last extension, exactly as written', async () => {
    const table = [
      ['/a.html', 'text/html; charset=utf-8', 'html'],
      ['/b.js', 'text/javascript', 'js'],
      ['/c.png', 'image/png', 'png'],
      ['/d.webp', 'image/webp', 'webp'],
      ['/e.json', 'application/json', '{}'],
      ['/f.PNG', 'application/octet-stream', 'upper'],
      ['/g.txt', 'application/octet-stream', 'text'],
      ['/noext', 'application/octet-stream', 'none'],
      ['/h.tar.json', 'application/json', 'last'],
      ['/sub/', 'text/html; charset=utf-8', 'sub index'],
    ];
    for (const [target, type, body] of table) {
      const r = await get(server.port, target);
      assert.equal(r.status, 200, target);
      assert.equal(r.headers['content-type'], type, target);
      assert.equal(r.body.toString(), body, target);
    }
  });

  test('refuses symbolic links that lead out of its directory and follows those that stay inside', async () => {
    for (const target of ['/leak.html', '/sub/rel.json', '/out/a.html', '/sib/x.html']) {
      const r = await get(server.port, target);
      assert.equal(r.status, 403, target);
      assert.equal(r.body.length, 0, target);
    }
    assert.equal((await get(server.port, '/inside.html')).body.toString(), 'html');
    assert.equal((await get(server.port, '/alias/')).body.toString(), 'sub index');
  });

  test('a link that leads nowhere is simply not found', async () => {
    await symlink(join(dir, 'missing.html'), join(dir, 'web', 'dangling.html'));
    const r = await get(server.port, '/dangling.html');
    assert.equal(r.status, 404);
    assert.equal(r.body.toString(), 'not found');
  });
});

describe('the port argument', () => {
  test('anything but a port number stops with a clear message and exit code 2', () => {
    for (const arg of ['abc', '0', '-1', '65536', '70000', '12.5', ' 80', '0x50', '1e3', '80abc']) {
      const r = spawnSync(process.execPath, [SERVE, arg], { encoding: 'utf8', timeout: 10000 });
      assert.equal(r.status, 2, arg);
      assert.match(r.stderr, /is not a port number/, arg);
      assert.match(r.stderr, /usage: node web\/serve\.mjs \[port\]/, arg);
      assert.equal(r.stdout, '', arg);
    }
  });

  test('a port that is taken stops the server with a message instead of a stack trace', async () => {
    const blocker = createServer();
    await new Promise((resolve) => blocker.listen(0, '0.0.0.0', resolve));
    try {
      const r = spawnSync(process.execPath, [SERVE, String(blocker.address().port)], { encoding: 'utf8', timeout: 10000 });
      assert.equal(r.status, 1);
      assert.match(r.stderr, /^serve: cannot listen on port \d+: .*EADDRINUSE/);
    } finally {
      blocker.close();
    }
  });

  test('absent or empty means 5190, from any working directory', async (t) => {
    const taken = await new Promise((resolve) => {
      const probe = createServer();
      probe.once('error', () => resolve(true));
      probe.listen(5190, '0.0.0.0', () => probe.close(() => resolve(false)));
    });
    if (taken) return t.skip('port 5190 is in use on this machine');
    for (const args of [[], ['']]) {
      const server = start(SERVE, args, { cwd: tmpdir() });
      try {
        assert.equal(await server.ready, 'http://127.0.0.1:5190/');
        assert.equal((await get(5190, '/')).status, 200);
      } finally {
        await server.stop();
      }
    }
  });
});
