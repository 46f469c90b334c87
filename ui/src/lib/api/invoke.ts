import { getBridge, RawReply, type BridgeObject } from "./bridge";

interface Pending {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

const pending = new Map<number, Pending>();
let nextId = 1;
let listening: BridgeObject | null = null;

function parseOr(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

function onReply(id: number, kind: string, payload: string) {
  const call = pending.get(id);
  if (!call) return;
  pending.delete(id);
  if (kind === "ok") call.resolve(payload === "" ? null : parseOr(payload));
  else if (kind === "raw") call.resolve(RawReply.fromPayload(payload));
  // A rejection is a JSON value: an object for coded failures, a string for plain-text refusals.
  else call.reject(parseOr(payload));
}

function listen(bridge: BridgeObject) {
  if (listening === bridge) return;
  listening?.commandReplied.disconnect(onReply);
  bridge.commandReplied.connect(onReply);
  listening = bridge;
}

/**
 * Calls one back-end command. Resolves with the decoded JSON reply (a {@link RawReply} for a raw one) and
 * rejects with the rejection value unchanged. Keys whose value is undefined are not sent.
 */
export async function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = await getBridge();
  listen(bridge);
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
    bridge.invoke(id, name, JSON.stringify(args));
  });
}

/** Calls a service of the shell that answers like a command, through the same replies. */
export async function callShell<T>(send: (bridge: BridgeObject, id: number) => void): Promise<T> {
  const bridge = await getBridge();
  listen(bridge);
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
    send(bridge, id);
  });
}
