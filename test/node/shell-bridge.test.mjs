// The host shell's page script (host/shell/src/bridge.js) run as a web view runs it: at document
// start, on a global with WebKit's message handler or with WebView2's message channel; every
// behaviour is checked on both. The deliveries below are the exact scripts the shell writes (the
// shell's own tests pin the same texts).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const SOURCE = readFileSync(new URL('../../host/shell/src/bridge.js', import.meta.url), 'utf8');

const CHANNELS = ['webkit', 'webview'];

// A failure of the channel itself, as text.
const textOf = (e) => (typeof e === 'string' ? e : e.message);

/**
 * A page global with the bridge loaded. `answer(message)` plays the host: its return value (or
 * throw) is what the host answers. With `channel` "webkit" that is what WebKit's postMessage
 * gives back; with "webview" the post carries an id and the host answers later by running the
 * bridge's settle call with the answer, as the WebView2 host does.
 */
function page({ channel = 'webkit', answer = () => Promise.resolve({ ok: null }) } = {}) {
  const posted = [];
  const ids = [];
  const logged = [];
  const global = { console: { error: (e) => logged.push(e) } };
  global.window = global;
  const context = vm.createContext(global);
  const run = (script) => vm.runInContext(script, context);
  if (channel === 'webkit') {
    global.webkit = {
      messageHandlers: {
        shell: {
          postMessage(message) {
            // WebKit clones what is posted, and a message it cannot clone (one holding a function
            // or a Symbol) gets a reply that never comes. The host reads a text as the JSON it
            // holds, anything else in its JSON form.
            let clone;
            try {
              clone = structuredClone(message);
            } catch {
              return new Promise(() => {});
            }
            const read = JSON.parse(typeof clone === 'string' ? clone : JSON.stringify(clone));
            posted.push(read);
            return answer(read);
          },
        },
      },
    };
  } else if (channel === 'webview') {
    global.chrome = {
      webview: {
        postMessage(message) {
          const { id, ...rest } = JSON.parse(JSON.stringify(message));
          posted.push(rest);
          ids.push(id);
          const { id: _, ...sent } = message;
          const answered = answer(sent);
          const settle = (value) => run(`window.__shellBridgeSettle(${JSON.stringify(id)},${JSON.stringify(value)})`);
          Promise.resolve(answered).then(settle, (error) => settle({ error: textOf(error) }));
        },
      },
    };
  }
  vm.runInContext(SOURCE, context);
  return { bridge: global.shellBridge, global, posted, ids, logged, run };
}

// One test a behaviour, run on each channel.
function each(name, body) {
  for (const channel of CHANNELS) test(`${name} (${channel})`, () => body(channel));
}

const deliver = (event, handlers, payload) =>
  `window.__shellBridgeDeliver({"event":${JSON.stringify(event)},"handlers":[${handlers}],"payload":${payload}})`;

each('defines one frozen bridge with listen and invoke, only where the host listens', (channel) => {
  const { bridge, global, run } = page({ channel });
  assert.deepEqual(Object.keys(bridge).sort(), ['invoke', 'listen']);
  assert.ok(Object.isFrozen(bridge));
  assert.throws(() => run('"use strict"; window.shellBridge = null'));
  assert.throws(() => run('"use strict"; window.__shellBridgeDeliver = null'));
  run(SOURCE); // a second injection changes nothing
  assert.equal(global.shellBridge, bridge);
  assert.equal(page({ channel: 'none' }).bridge, undefined);
});

each('invoke posts the command with its arguments and resolves with the answer', async (channel) => {
  const { bridge, posted } = page({ channel, answer: (m) => Promise.resolve({ ok: m.cmd === 'set_interactive' ? null : 42 }) });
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

each('invoke rejects with the shell\'s text, whatever form the failure takes', async (channel) => {
  const text = 'invalid args `on` for command `set_interactive`: command set_interactive missing required key on';
  // The host's refusal, whole even where it holds a NUL.
  for (const refusal of [text, 'Command a\u0000b not found']) {
    const refusing = page({ channel, answer: () => Promise.resolve({ error: refusal }) });
    await assert.rejects(refusing.bridge.invoke('x', {}), (e) => e === refusal);
  }
  // An answer that is neither form is no value.
  for (const odd of [null, 42, {}, { value: 1 }]) {
    await assert.rejects(page({ channel, answer: () => Promise.resolve(odd) }).bridge.invoke('x'),
      (e) => e === 'the host gave no answer the bridge knows');
  }
  // Failures of the channel itself.
  const rejecting = page({ channel, answer: () => Promise.reject(new Error(text)) });
  await assert.rejects(rejecting.bridge.invoke('set_interactive', {}), (e) => e === text);
  const throwing = page({
    channel,
    answer: () => {
      throw new TypeError('the value cannot be sent');
    },
  });
  await assert.rejects(throwing.bridge.invoke('x', { f() {} }), (e) => e === 'the value cannot be sent');
});

each('every call settles, whatever its argument holds', async (channel) => {
  // What the page cannot send as JSON: dropped where JSON drops it (so the host finds no such
  // member), or refused by the bridge itself.
  const cyclic = {};
  cyclic.self = cyclic;
  const cases = [
    { name: 'a function', args: () => {}, sent: {}, state: 'resolved' },
    { name: 'a Symbol', args: Symbol('s'), sent: {}, state: 'resolved' },
    { name: 'a function member', args: { on: () => {}, n: 1 }, sent: { n: 1 }, state: 'resolved' },
    { name: 'a Symbol member', args: { on: Symbol('s') }, sent: {}, state: 'resolved' },
    { name: 'an array holding both', args: [1, () => {}, Symbol('s')], sent: [1, null, null], state: 'resolved' },
    { name: 'a BigInt', args: { big: 1n }, sent: null, state: 'rejected' },
    { name: 'a cycle', args: cyclic, sent: null, state: 'rejected' },
  ];
  for (const { name, args, sent, state } of cases) {
    const { bridge, posted } = page({ channel });
    let now = 'pending';
    bridge.invoke('x', args).then(() => (now = 'resolved'), (e) => (now = typeof e === 'string' ? 'rejected' : 'rejected with no text'));
    // Every answer above comes at once: one turn of the event loop settles the call.
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(now, state, name);
    if (sent === null) assert.deepEqual(posted, [], name);
    else assert.deepEqual(posted.map((m) => m.args ?? {}), [sent], name);
  }
});

each('listen registers a numbered handler and receives each payload as parsed JSON', async (channel) => {
  const { bridge, posted, run } = page({ channel });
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

each('a handler that throws is logged and the others still run', async (channel) => {
  const { bridge, logged, run } = page({ channel });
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

each('a refused listen leaves no handler behind, and the listening can be stopped', async (channel) => {
  const { bridge, posted, run } = page({
    channel,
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

test('on WebView2 each answer settles only its own call, and only in the document that made it', async () => {
  // The host answers in its own time: here in the reverse order of the calls.
  const pending = [];
  const { bridge, ids, run } = page({
    channel: 'webview',
    answer: (m) => new Promise((resolve) => pending.push(() => resolve({ ok: m.args.n }))),
  });
  const first = bridge.invoke('x', { n: 1 });
  const second = bridge.invoke('x', { n: 2 });
  assert.equal(new Set(ids).size, 2);
  // An answer for an id of an earlier document, or for one already settled, changes nothing.
  run(`window.__shellBridgeSettle("0.1",{"ok":99})`);
  pending[1]();
  pending[0]();
  assert.deepEqual([await first, await second], [1, 2]);
  run(`window.__shellBridgeSettle(${JSON.stringify(ids[0])},{"ok":99})`);
  assert.equal(await first, 1);
  // Two documents never share an id.
  const other = page({ channel: 'webview' });
  await other.bridge.invoke('y');
  assert.ok(!ids.includes(other.ids[0]));
});

test('with WebKit\'s channel the bridge has no settle call', () => {
  assert.equal(page({ channel: 'webkit' }).global.__shellBridgeSettle, undefined);
  assert.equal(typeof page({ channel: 'webview' }).global.__shellBridgeSettle, 'function');
});
