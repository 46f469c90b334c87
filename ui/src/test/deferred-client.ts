// A command client whose every call waits until the test answers it, in any order.

export interface PendingCall {
  name: string;
  args: unknown[];
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export function deferredClient<T extends object>() {
  const calls: PendingCall[] = [];
  const client = new Proxy({} as T, {
    get: (_, name) =>
      (...args: unknown[]) =>
        new Promise((resolve, reject) => calls.push({ name: String(name), args, resolve, reject })),
  });
  const flush = () => new Promise((r) => setTimeout(r, 0));
  /** Answers the oldest waiting call, which must be `name`, and lets the flow run on. */
  async function answer(name: string, value: unknown = null, fail = false) {
    await flush();
    const at = calls.findIndex((c) => c.name === name);
    if (at < 0) throw new Error(`no waiting call to ${name}; waiting: ${calls.map((c) => c.name).join(", ") || "none"}`);
    const [call] = calls.splice(at, 1);
    if (fail) call.reject(value);
    else call.resolve(value);
    await flush();
    return call.args;
  }
  return { client, calls, answer, waiting: () => calls.map((c) => c.name) };
}
