// The page's one connection to the shell: the QWebChannel object "bridge". Every command call, dialog,
// folder query and event goes through here; nothing else of the shell is reachable from the page.

export interface QtSignal<A extends unknown[]> {
  connect(fn: (...args: A) => void): void;
  disconnect(fn: (...args: A) => void): void;
}

export interface BridgeObject {
  invoke(id: number, name: string, argsJson: string): void;
  openDialog(id: number, optionsJson: string): void;
  saveDialog(id: number, optionsJson: string): void;
  showWindow(): void;
  openLink(url: string): void;
  /** Answers through commandReplied with the scene that the back end holds ({@link HeldScene}) or null. */
  heldScene(id: number): void;
  /** The page is done with a raw reply's URL: the shell serves nothing there any more. */
  releaseRaw(url: string): void;
  readonly version: string;
  readonly homeDir: string;
  readonly documentsDir: string;
  readonly commandReplied: QtSignal<[id: number, kind: string, payload: string]>;
  readonly dialogClosed: QtSignal<[id: number, pathJson: string]>;
  readonly backendEvent: QtSignal<[name: string, payloadJson: string]>;
  readonly fileDrop: QtSignal<[kind: string, pathsJson: string, x: number, y: number]>;
}

interface QWebChannelGlobals {
  QWebChannel?: new (transport: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) => unknown;
  qt?: { webChannelTransport?: unknown };
}

let bridge: Promise<BridgeObject> | null = null;

function connect(): Promise<BridgeObject> {
  return new Promise((resolve, reject) => {
    const g = globalThis as unknown as QWebChannelGlobals;
    if (!g.QWebChannel || !g.qt?.webChannelTransport) {
      reject(new Error("Vandrelico’s window is not available to this page"));
      return;
    }
    new g.QWebChannel(g.qt.webChannelTransport, (channel) => {
      const object = channel.objects.bridge as BridgeObject | undefined;
      if (object) resolve(object);
      else reject(new Error("Vandrelico’s window is not available to this page"));
    });
  });
}

/** The bridge, connected on first use. */
export function getBridge(): Promise<BridgeObject> {
  if (!bridge) bridge = connect();
  return bridge;
}

/** Tests put a fake bridge in place (or null to connect afresh). */
export function setBridge(fake: BridgeObject | null) {
  bridge = fake ? Promise.resolve(fake) : null;
}

/**
 * A raw reply: the URL where the shell serves its bytes, as often as asked and by ranges (so an
 * audio element streams it), until the page releases it; and the outline that the shell drew
 * from a WAV's samples, in its JSON form, or null.
 */
export class RawReply {
  constructor(
    readonly url: string,
    readonly outline: unknown = null,
  ) {}

  /** From the shell's answer: {"url", "outline"}. */
  static fromPayload(payload: string): RawReply {
    try {
      const value = JSON.parse(payload) as { url?: unknown; outline?: unknown };
      if (typeof value?.url === "string") return new RawReply(value.url, value.outline ?? null);
    } catch {
      // not JSON: the URL alone
    }
    return new RawReply(payload);
  }
}

/** A raw reply's bytes, read whole (fetch() of the app's scheme does not work in the window). */
export function readRawUrl(url: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open("GET", url);
    xhr.responseType = "arraybuffer";
    xhr.onload = () => {
      if (xhr.status === 200 || (xhr.status === 0 && xhr.response)) resolve(xhr.response as ArrayBuffer);
      else reject(new Error(`raw reply ${url}: status ${xhr.status}`));
    };
    xhr.onerror = () => reject(new Error(`raw reply ${url} could not be read`));
    xhr.send();
  });
}

/** Lets the shell forget a raw reply. */
export function releaseRaw(url: string) {
  getBridge().then((b) => b.releaseRaw(url), () => {});
}
