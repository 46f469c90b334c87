// The page's path rules: what names a package, a package's name, the .rc0 rule and "inside".
// The page takes the package extension in any letter case, as the shell's file dialogs do; only
// the back end's open-documents event and a save's destination folder take it exactly as written.

export const PACKAGE_EXTENSION = ".vandrelico";

function withoutTrailingSeparators(path: string): string {
  return path.replace(/[/\\]+$/, "");
}

/** Whether the text ends in ".vandrelico", in any letter case. */
export function endsWithPackageExtension(text: string): boolean {
  return /\.vandrelico$/i.test(text);
}

/** The path names a package when it ends in ".vandrelico" and any trailing separators. */
export function packagePathOf(path: string): string | null {
  return endsWithPackageExtension(withoutTrailingSeparators(path)) ? path : null;
}

/** A chosen save path completed with the extension unless it already ends in it. */
export function withPackageExtension(path: string): string {
  return endsWithPackageExtension(path) ? path : `${path}${PACKAGE_EXTENSION}`;
}

/** The last name of a path: /x/Loops/a33.wav gives a33.wav. */
export function fileName(path: string): string {
  const trimmed = withoutTrailingSeparators(path);
  return trimmed.slice(Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\")) + 1);
}

/** A package's name from its folder path: Escenas/Directo.VANDRELICO/ gives Directo. */
export function packageName(path: string): string {
  const name = fileName(path);
  return endsWithPackageExtension(name) ? name.slice(0, -PACKAGE_EXTENSION.length) : name;
}

/** The .rc0 rule: an RC0 file inside a pedal's ROLAND/DATA opens the pedal folder that holds ROLAND. */
export function sceneFromChosenPath(path: string): string {
  if (!path.toLowerCase().endsWith(".rc0")) return path;
  const parts = path.split("/");
  const n = parts.length;
  if (n >= 4 && parts[n - 2] === "DATA" && parts[n - 3] === "ROLAND") {
    const root = parts.slice(0, n - 3).join("/");
    return root === "" ? "/" : root;
  }
  return path;
}

function normalise(path: string): string {
  return path.replace(/\\/g, "/").replace(/\/+$/, "");
}

/** Whether path is base itself or lies below it. */
export function isInside(path: string, base: string): boolean {
  if (!path || !base) return false;
  const p = normalise(path);
  const b = normalise(base);
  return p === b || p.startsWith(`${b}/`);
}

/** The text before the last separator; none when that is the first character or absent. */
export function parentOf(path: string): string | null {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return at > 0 ? path.slice(0, at) : null;
}

/** The path's folder, for a proposal: its normalised parent, or the path itself at the root. */
export function folderOf(path: string): string {
  return parentOf(normalise(path)) ?? path;
}
