// The host shell's page script (host/shell/src/bridge.js) run as a web view runs it: at document
// start, on a global with WebKit's message handler. The deliveries below are the exact scripts
// the shell writes (the shell's own tests pin the same texts).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const SOURCE = readFileSync(new URL('../../host/shell/src/bridge.js', import.meta.url), 'utf8');

/**
 * A page global with the bridge loaded. `answer(message)` plays the host: its return value (or
 * throw) is what WebKit's postMessage gives back.
 */
function page({ channel = true, answer = () => Promise.resolve({ ok: null }) } = {}) {
  const posted = [];
  const logged = [];
  const global = { console: { error: (e) => logged.push(e) } };
  global.window = global;
  if (channel) {
    global.webkit = {
      messageHandlers: {
        shell: {
          postMessage(message) {
            posted.push(JSON.parse(JSON.stringify(message)));
            return answer(message);
          },
        },
      },
    };
  }
  const context = vm.createContext(global);
  vm.runInContext(SOURCE, context);
  const run = (script) => vm.runInContext(script, context);
  return { bridge: global.shellBridge, global, posted, logged, run };
}

const deliver = (event, handlers, payload) =>
  `window.__shellBridgeDeliver({"event":${JSON.stringify(event)},"handlers":[${handlers}],"payload":${payload}})`;

test('defines one frozen bridge with listen and invoke, only where the host listens', () => {
  const { bridge, global, run } = page();
  assert.deepEqual(Object.keys(bridge).sort(), ['invoke', 'listen']);
  assert.ok(Object.isFrozen(bridge));
  assert.throws(() => run('"use strict"; window.shellBridge = null'));
  assert.throws(() => run('"use strict"; window.__shellBridgeDeliver = null'));
  run(SOURCE); // a second injection changes nothing
  assert.equal(global.shellBridge, bridge);
  assert.equal(page({ channel: false }).bridge, undefined);
});

test('invoke posts the command with its arguments and resolves with the answer', async () => {
  const { bridge, posted } = page({ answer: (m) => Promise.resolve({ ok: m.cmd === 'set_interactive' ? null : 42 }) });
  assert.equal(await bridge.invoke('set_interactive', { on: false }), null);
  assert.equal(await bridge.invoke('plugin:app|version'), 42);
  await bridge.invoke('raw', new Uint8Array([1, 2, 255]));
  await bridge.invoke('buffer', new Uint8Array([9, 8, 7]).buffer);
  await bridge.invoke('view', new Uint8Array([0, 1, 2, 3]).subarray(1, 3));
  assert.deepEqual(posted, [
    { cmd: 'set_interactive', args: { on: false } },
    { cmd: 'plugin:app|version', args: {} },
    { cmd: 'raw', bytes: [1, 2, 255] },
    { cmd: 'buffer', bytes: [9, 8, 7] },
    { cmd: 'view', bytes: [1, 2] },
  ]);
});

test('invoke rejects with the shell\'s text, whatever form the failure takes', async () => {
  const text = 'invalid args `on` for command `set_interactive`: command set_interactive missing required key on';
  // The host's refusal, whole even where it holds a NUL.
  for (const refusal of [text, 'Command a\u0000b not found']) {
    const refusing = page({ answer: () => Promise.resolve({ error: refusal }) });
    await assert.rejects(refusing.bridge.invoke('x', {}), (e) => e === refusal);
  }
  // An answer that is neither form is no value.
  for (const odd of [null, 42, {}, { value: 1 }]) {
    await assert.rejects(page({ answer: () => Promise.resolve(odd) }).bridge.invoke('x'),
      (e) => e === 'the host gave no answer the bridge knows');
  }
  // WebKit's own failures.
  const rejecting = page({ answer: () => Promise.reject(new Error(text)) });
  await assert.rejects(rejecting.bridge.invoke('set_interactive', {}), (e) => e === text);
  const throwing = page({
    answer: () => {
      throw new TypeError('the value cannot be sent');
    },
  });
  await assert.rejects(throwing.bridge.invoke('x', { f() {} }), (e) => e === 'the value cannot be sent');
});

test('listen registers a numbered handler and receives each payload as parsed JSON', async () => {
  const { bridge, posted, run } = page();
  const cursor = [];
  const feeds = [];
  await bridge.listen('cursor', (p) => cursor.push(p));
  await bridge.listen('feed', (p) => feeds.push(p));
  await bridge.listen('feed', (p) => feeds.push(['second', p]));
  assert.deepEqual(posted, [
    { cmd: 'plugin:event|listen', args: { event: 'cursor', handler: 1 } },
    { cmd: 'plugin:event|listen', args: { event: 'feed', handler: 2 } },
    { cmd: 'plugin:event|listen', args: { event: 'feed', handler: 3 } },
  ]);
  run(deliver('cursor', '1', '{"x":200.0,"y":300.0}'));
  run(deliver('cursor', '1', '{"x":200.66666666666666,"y":300.6666666666667}'));
  run(deliver('feed', '2,3', 'null'));
  // (Values made in the page's realm compare by their JSON here.)
  assert.deepEqual(JSON.parse(JSON.stringify(cursor)), [{ x: 200, y: 300 }, { x: 200.66666666666666, y: 300.6666666666667 }]);
  assert.deepEqual(JSON.parse(JSON.stringify(feeds)), [null, ['second', null]]);
  // A delivery naming a handler of another event, or none known, reaches nobody.
  run(deliver('feed', '1,7', 'null'));
  assert.equal(feeds.length, 2);
  assert.equal(cursor.length, 2);
});

test('a handler that throws is logged and the others still run', async () => {
  const { bridge, logged, run } = page();
  const seen = [];
  await bridge.listen('wand', () => {
    throw new Error('boom');
  });
  await bridge.listen('wand', (p) => seen.push(p));
  run(deliver('wand', '1,2', 'null'));
  assert.deepEqual(seen, [null]);
  assert.equal(logged.length, 1);
  assert.equal(logged[0].message, 'boom');
});

test('a refused listen leaves no handler behind, and the listening can be stopped', async () => {
  const { bridge, posted, run } = page({
    answer: (m) =>
      m.args?.event === 'main-only' ? Promise.resolve({ error: 'plugin:event|listen not allowed' }) : Promise.resolve({ ok: null }),
  });
  const seen = [];
  await assert.rejects(bridge.listen('main-only', (p) => seen.push(p)), (e) => e === 'plugin:event|listen not allowed');
  run(deliver('main-only', '1', '1'));
  const stop = await bridge.listen('settings', (p) => seen.push(p));
  run(deliver('settings', '2', '"open"'));
  await stop();
  run(deliver('settings', '2', '"again"'));
  assert.deepEqual(seen, ['open']);
  assert.deepEqual(posted.at(-1), { cmd: 'plugin:event|unlisten', args: { event: 'settings', eventId: 2 } });
  await assert.rejects(bridge.listen('feed', 'not a function'));
});
