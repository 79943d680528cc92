// The shell's page script. The shell injects it at document start into the app's own pages only,
// so it runs before any page script; it defines the page's bridge to the host, `shellBridge`:
//
//   shellBridge.listen(name, handler)  handler(payload) for every event `name` the host sends;
//                                      resolves with a function that stops the listening.
//   shellBridge.invoke(name, args)     sends a command with a JSON argument record (or raw bytes,
//                                      an ArrayBuffer or typed array); resolves with the answer,
//                                      rejects with the shell's text.
//
// Protocol. A call posts {cmd, args} or {cmd, bytes: [0..255, ...]} as JSON text to the host's
// message handler "shell", which answers the post's promise with {ok: VALUE} or {error: TEXT}: a
// refusal travels as a value too, since WebKit's own error channel takes a C string and would cut
// the text at its first NUL (a command name may hold one). Text, because WebKit clones a posted
// object and gives one it cannot clone (holding a function or a Symbol) no answer at all; in text
// such a member is left out as JSON leaves it out, and a value JSON cannot hold (a BigInt, a
// cycle) fails the call at once. A web view whose messages have no answer (WebView2's
// chrome.webview) gets {id, cmd, ...} instead, `id` being unique to this document, and the host
// answers by running window.__shellBridgeSettle(id, ANSWER). Listening is the built-in command
// "plugin:event|listen" with {event, handler}, `handler` being this page's number for it. The
// host hands events over by running window.__shellBridgeDeliver({event, handlers, payload}).
(() => {
  'use strict';

  const webkit = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
  const webview = !webkit && window.chrome && window.chrome.webview;
  if ((!webkit && !webview) || Object.prototype.hasOwnProperty.call(window, 'shellBridge')) return;

  /** @type {Map<string, (answer: unknown) => void>} */
  const calls = new Map();
  // An answer meant for an earlier document of this web view must not settle a call of this one.
  const documentId = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let nextCall = 1;

  function post(message) {
    if (webkit) return webkit.postMessage(JSON.stringify(message));
    const id = `${documentId}.${nextCall++}`;
    return new Promise((resolve) => {
      calls.set(id, resolve);
      try {
        webview.postMessage({ id, ...message });
      } catch (error) {
        calls.delete(id);
        throw error;
      }
    });
  }

  function settle(id, answer) {
    const resolve = calls.get(id);
    if (!resolve) return;
    calls.delete(id);
    resolve(answer);
  }

  /** @type {Map<number, {event: string, handler: (payload: unknown) => void}>} */
  const handlers = new Map();
  let nextHandler = 1;

  function message(cmd, args) {
    // Tested by its tag rather than instanceof, so a buffer of another frame counts too.
    if (Object.prototype.toString.call(args) === '[object ArrayBuffer]') {
      return { cmd, bytes: Array.from(new Uint8Array(args)) };
    }
    if (ArrayBuffer.isView(args)) {
      return { cmd, bytes: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
    }
    return { cmd, args: args === undefined ? {} : args };
  }

  // The shell's rejection is a text; whatever else went wrong is reported as text too.
  function text(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function unwrap(answer) {
    if (answer !== null && typeof answer === 'object') {
      if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw text(answer.error);
      if (Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
    }
    throw 'the host gave no answer the bridge knows';
  }

  function invoke(cmd, args) {
    let sent;
    try {
      sent = Promise.resolve(post(message(String(cmd), args)));
    } catch (error) {
      sent = Promise.reject(error);
    }
    return sent.then(unwrap, (error) => {
      throw text(error);
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('the handler of an event must be a function');
    const name = String(event);
    const id = nextHandler++;
    handlers.set(id, { event: name, handler });
    return invoke('plugin:event|listen', { event: name, handler: id }).then(
      () => () => {
        handlers.delete(id);
        return invoke('plugin:event|unlisten', { event: name, eventId: id });
      },
      (error) => {
        handlers.delete(id);
        throw error;
      },
    );
  }

  // Runs the listed handlers that this page registered for the event. A delivery meant for an
  // earlier page of this web view may name numbers this page uses too: only a handler of the same
  // event takes it.
  function deliver(record) {
    for (const id of record.handlers) {
      const entry = handlers.get(id);
      if (!entry || entry.event !== record.event) continue;
      try {
        entry.handler(record.payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, '__shellBridgeDeliver', { value: deliver });
  if (webview) Object.defineProperty(window, '__shellBridgeSettle', { value: settle });
  Object.defineProperty(window, 'shellBridge', { value: Object.freeze({ listen, invoke }), enumerable: true });
})();
