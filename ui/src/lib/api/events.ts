// One subscription per back-end event, plus the files dropped on the window. Each returns the
// operation that ends it; ending it before the bridge is connected ends it as soon as it exists.
import { getBridge, type BridgeObject } from "./bridge";
import { takeOpenedScene } from "./commands";
import type { ProgresoDeGuardado } from "./types";

export type Unsubscribe = () => void;

function subscribe(attach: (bridge: BridgeObject) => Unsubscribe): Unsubscribe {
  let ended = false;
  let detach: Unsubscribe | null = null;
  getBridge().then(
    (bridge) => {
      if (!ended) detach = attach(bridge);
    },
    () => {
      // Without a window there is nothing to listen to.
    },
  );
  return () => {
    ended = true;
    detach?.();
    detach = null;
  };
}

function parsePayload(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function onBackendEvent(event: string, handler: (payload: unknown) => void): Unsubscribe {
  return subscribe((bridge) => {
    const listener = (name: string, payloadJson: string) => {
      if (name === event) handler(parsePayload(payloadJson));
    };
    bridge.backendEvent.connect(listener);
    return () => bridge.backendEvent.disconnect(listener);
  });
}

export const onSaveProgress = (handler: (progress: ProgresoDeGuardado) => void) =>
  onBackendEvent("progreso-guardado", (p) => handler(p as ProgresoDeGuardado));

export const onOpenSettings = (handler: () => void) => onBackendEvent("abrir-ajustes", () => handler());

export const onQuitRequested = (handler: () => void) => onBackendEvent("cierre-solicitado", () => handler());

export const onOpenLink = (handler: (key: string) => void) =>
  onBackendEvent("abrir-enlace", (p) => {
    if (typeof p === "string") handler(p);
  });

/**
 * A package handed over by the operating system. Asks once right away as well, so a package handed
 * over before the page listened is not lost.
 */
export function onSceneOpened(handler: (path: string) => void): Unsubscribe {
  let ended = false;
  const take = () => {
    takeOpenedScene().then(
      (path) => {
        if (!ended && path) handler(path);
      },
      () => {},
    );
  };
  const stop = onBackendEvent("scene-opened", take);
  take();
  return () => {
    ended = true;
    stop();
  };
}

export interface DropHandlers {
  over: (x: number, y: number) => void;
  drop: (x: number, y: number, path: string) => void;
  leave: () => void;
}

/** Positions arrive in device pixels; handlers get page coordinates. Only the first dropped file counts. */
export function handleDrop(handlers: DropHandlers, kind: string, pathsJson: string, x: number, y: number, ratio: number) {
  const scale = ratio > 0 ? ratio : 1;
  const px = x / scale;
  const py = y / scale;
  if (kind === "over") {
    handlers.over(px, py);
  } else if (kind === "drop") {
    const paths = parsePayload(pathsJson);
    const first = Array.isArray(paths) && typeof paths[0] === "string" ? paths[0] : null;
    if (first) handlers.drop(px, py, first);
    else handlers.leave();
  } else {
    handlers.leave();
  }
}

export function onFileDrop(handlers: DropHandlers): Unsubscribe {
  return subscribe((bridge) => {
    const listener = (kind: string, pathsJson: string, x: number, y: number) =>
      handleDrop(handlers, kind, pathsJson, x, y, window.devicePixelRatio || 1);
    bridge.fileDrop.connect(listener);
    return () => bridge.fileDrop.disconnect(listener);
  });
}

/**
 * The memory whose row lies under a page point, read from the row's data-memoria. The cover that
 * holds the list during a save or a write, and a dialog's backdrop, let the point through to the
 * row beneath (a file dropped there waits its turn); a dialog itself does not.
 */
export function memoryAtPoint(x: number, y: number): number | null {
  const element = document
    .elementsFromPoint(x, y)
    .find((e) => !e.matches("[data-held-cover], [data-dialogo-fondo]"));
  const row = element?.closest("tr[data-memoria]");
  const value = row?.getAttribute("data-memoria");
  if (value == null || value === "") return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}
