// The shell's own services: file dialogs, named folders, the version, the window and links.
import { getBridge, type BridgeObject } from "./bridge";
import helpLinkTable from "./help-links.json";
import { folderOf, isInside, PACKAGE_EXTENSION, packageName, parentOf, sceneFromChosenPath, withPackageExtension } from "@/lib/paths";
import { callShell } from "./invoke";
import type { SceneSummary } from "./types";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  directory: boolean;
  filters: DialogFilter[];
  defaultPath: string | null;
  title: string | null;
}

let nextDialogId = 1;

function runDialog(kind: "open" | "save", options: Partial<DialogOptions>): Promise<string | null> {
  const full: DialogOptions = { directory: false, filters: [], defaultPath: null, title: null, ...options };
  return getBridge().then(
    (bridge: BridgeObject) =>
      new Promise<string | null>((resolve) => {
        const id = nextDialogId++;
        const onClosed = (closedId: number, pathJson: string) => {
          if (closedId !== id) return;
          bridge.dialogClosed.disconnect(onClosed);
          let path: unknown = null;
          try {
            path = JSON.parse(pathJson);
          } catch {
            path = null;
          }
          // Only a single text counts as a choice; anything else is a cancel.
          resolve(typeof path === "string" ? path : null);
        };
        bridge.dialogClosed.connect(onClosed);
        if (kind === "open") bridge.openDialog(id, JSON.stringify(full));
        else bridge.saveDialog(id, JSON.stringify(full));
      }),
  );
}

export async function pickSceneToOpen(): Promise<string | null> {
  const chosen = await runDialog("open", {
    filters: [{ name: "Vandrelico", extensions: ["vandrelico", "RC0", "rc0"] }],
  });
  return chosen === null ? null : sceneFromChosenPath(chosen);
}

export const pickWav = () => runDialog("open", { filters: [{ name: "WAV", extensions: ["wav", "WAV"] }] });
export const pickPedalFolder = () => runDialog("open", { directory: true });
export const pickExportFolder = () => runDialog("open", { directory: true });

export interface Folders {
  home: string | null;
  documents: string | null;
}

export async function folders(): Promise<Folders> {
  try {
    const bridge = await getBridge();
    return { home: bridge.homeDir || null, documents: bridge.documentsDir || null };
  } catch {
    return { home: null, documents: null };
  }
}

/** The folder of the last package destination chosen inside the home folder; this page's life only. */
let lastSaveFolder = "";

export function resetLastSaveFolder() {
  lastSaveFolder = "";
}

/** The proposed default path of the package save dialog (steps 1 to 3 of the destination rule). */
export function proposedDestination(name: string, packagePath: string | null, home: string | null, documents: string | null): string {
  let folder: string | null = null;
  if (packagePath && home && isInside(packagePath, home)) folder = folderOf(packagePath);
  else if (lastSaveFolder && home && isInside(lastSaveFolder, home)) folder = lastSaveFolder;
  else if (documents) folder = documents;
  const file = `${name}${PACKAGE_EXTENSION}`;
  return folder ? `${folder.replace(/[/\\]+$/, "")}/${file}` : file;
}

/** Completes a chosen destination and remembers its folder (steps 4 and 5). */
export function acceptDestination(chosen: string, home: string | null): string {
  const path = withPackageExtension(chosen);
  const parent = parentOf(path);
  if (home && parent && isInside(parent, home)) lastSaveFolder = parent;
  return path;
}

export async function pickPackageDestination(name: string, packagePath?: string | null): Promise<string | null> {
  const { home, documents } = await folders();
  const chosen = await runDialog("save", {
    defaultPath: proposedDestination(name, packagePath ?? null, home, documents),
    filters: [{ name: "Vandrelico", extensions: ["vandrelico"] }],
  });
  return chosen === null ? null : acceptDestination(chosen, home);
}

/** The configured application version ("0.1.0"). */
export async function appVersion(): Promise<string> {
  const bridge = await getBridge();
  return bridge.version;
}

export async function showMainWindow(): Promise<void> {
  const bridge = await getBridge();
  bridge.showWindow();
}

export type HelpLinkKey = "docs" | "support" | "releaseNotes";

/**
 * Targets of the help items, from the table that the shell embeds too (it opens exactly these links
 * and no other); none is set in this build, so no link shows or opens.
 */
export const helpLinks: Record<HelpLinkKey, string> = helpLinkTable;

export function isHelpLinkKey(key: unknown): key is HelpLinkKey {
  return key === "docs" || key === "support" || key === "releaseNotes";
}

/** Opens a help link in the system browser (the shell opens only the links of its table). */
export async function openHelpLink(key: HelpLinkKey): Promise<void> {
  const url = helpLinks[key].trim();
  if (!url) return;
  const bridge = await getBridge();
  bridge.openLink(url);
}

function localDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export interface NameProposalInput {
  guardadaEn?: string | null;
  aparato?: string | null;
  nombreDeLaEscena?: string | null;
  fecha: Date;
}

/** The name proposed for a scene's package: the package's own name, else the device and today's date. */
export function proposeSceneName({ guardadaEn, aparato, nombreDeLaEscena, fecha }: NameProposalInput): string {
  if (guardadaEn) {
    const name = packageName(guardadaEn);
    if (name) return name;
  }
  const device = (aparato ?? "").trim() || nombreDeLaEscena || "";
  return `${device} ${localDate(fecha)}`;
}

/** The scene that the back end holds while the page is loaded again (after its renderer ended). */
export interface HeldScene {
  summary: SceneSummary;
  origin: { kind: "pedal" | "package"; path: string } | null;
  saved_as_package: boolean;
}

/** The scene that the back end still holds, or null when none is open. */
export const heldScene = () => callShell<HeldScene | null>((bridge, id) => bridge.heldScene(id));
