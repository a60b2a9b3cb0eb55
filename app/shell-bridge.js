// The shell's public global in the workspace page: invoke(command, args) answers with a
// promise; listen(event, handler) subscribes and answers with a promise of the function
// that ends the subscription. Calls made before the channel is up wait for it.
if (!window.__vantrelShell && window.qt && window.qt.webChannelTransport &&
    location.protocol === "vantrel:" && location.host === "app") {
  const transport = window.qt.webChannelTransport;
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextListener = 1;

  const channel = new Promise(function (resolve) {
    new QWebChannel(transport, function (ch) {
      const bridge = ch.objects.shellBridge;
      bridge.replied.connect(function (callId, ok, payload) {
        const call = pending.get(callId);
        if (!call) return;
        pending.delete(callId);
        let value;
        try { value = JSON.parse(payload); } catch (e) { value = payload; }
        if (ok) call.resolve(value); else call.reject(value);
      });
      bridge.emitted.connect(function (name, payload) {
        const handlers = listeners.get(name);
        if (!handlers) return;
        let value;
        try { value = JSON.parse(payload); } catch (e) { return; }
        for (const handler of Array.from(handlers.values())) {
          try { handler({ event: name, payload: value }); } catch (e) { console.error(e); }
        }
      });
      resolve(bridge);
    });
  });

  const invoke = function (command, args) {
    return new Promise(function (resolve, reject) {
      const callId = String(nextCall++);
      let text;
      try { text = JSON.stringify(args === undefined || args === null ? {} : args); }
      catch (e) { reject(String(e && e.message || e)); return; }
      pending.set(callId, { resolve: resolve, reject: reject });
      channel.then(function (bridge) { bridge.invoke(callId, String(command), text); });
    });
  };

  const listen = function (event, handler) {
    const name = String(event);
    if (typeof handler !== "function") return Promise.reject("A listener needs a handler function.");
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return channel.then(function () {
      return function unlisten() {
        const handlers = listeners.get(name);
        if (handlers) handlers.delete(id);
      };
    });
  };

  Object.defineProperty(window, "__vantrelShell", {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    enumerable: false, configurable: false, writable: false,
  });
  Object.defineProperty(window, "__vantrelShellIpc", {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false,
  });
}
