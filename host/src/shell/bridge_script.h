/*
 * Gives the page one frozen object for calling host commands and hearing host events. invoke sends
 * the command and its arguments as JSON and expects a JSON string back, whose ok field decides
 * between returning value and throwing error. listen registers with the host first, then files the
 * handler under the id it was given, where __deliver finds it by event name.
 */
#pragma once
// The page side of the command bridge, injected at document start into the top frame.

namespace orvane::host::shell {

// A second run stops at once if the bridge exists, so registered handlers survive. deliver walks a
// copy of the handlers, so one may unlisten while it runs, and one that throws is logged without
// stopping the rest.
inline constexpr const char* bridge_script = R"JS((() => {
  'use strict';
  if (window.__ORVANE_BRIDGE__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  const handlers = new Map();
  const message = (e) => (typeof e === 'string' ? e : (e && e.message) || String(e));
  const invoke = async (cmd, args) => {
    if (typeof cmd !== 'string') throw 'The command name must be a string.';
    if (!channel) throw 'The desktop bridge is not available.';
    let raw;
    try {
      raw = await channel.postMessage(JSON.stringify({ cmd, args: args == null ? {} : args }));
    } catch (e) {
      throw message(e);
    }
    if (typeof raw !== 'string') throw 'The desktop host gave no answer.';
    const answer = JSON.parse(raw);
    if (answer.ok) return answer.value;
    throw answer.error;
  };
  const deliver = (event, payload) => {
    const set = handlers.get(event);
    if (!set) return;
    for (const handler of Array.from(set.values())) {
      try { handler(payload); } catch (e) { console.error(e); }
    }
  };
  const listen = async (event, handler) => {
    if (typeof handler !== 'function') throw 'The handler must be a function.';
    const id = await invoke('plugin:event|listen', { event, target: 'main' });
    if (!handlers.has(event)) handlers.set(event, new Map());
    handlers.get(event).set(id, handler);
    return () => {
      const set = handlers.get(event);
      if (!set || !set.delete(id)) return;
      invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
    };
  };
  const bridge = { invoke, listen };
  Object.defineProperty(bridge, '__deliver', { value: deliver });
  Object.defineProperty(window, '__ORVANE_BRIDGE__', {
    value: Object.freeze(bridge), writable: false, configurable: false, enumerable: false,
  });
})();)JS";

}  // namespace orvane::host::shell
