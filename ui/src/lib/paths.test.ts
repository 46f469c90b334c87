import { describe, expect, it } from "vitest";
import { isInside, packageName, packagePathOf, sceneFromChosenPath, withPackageExtension } from "./paths";

describe("what names a package", () => {
  it.each([
    ["/a/Live.vandrelico", true],
    ["/a/Live.VANDRELICO\\/", true],
    ["/Volumes/BOSS RC-5", false],
    ["/a/Live.vandrelico.bak", false],
  ])("%s names a package: %s", (path, isPackage) => {
    expect(packagePathOf(path) !== null).toBe(isPackage);
  });

  it.each([
    ["/tmp/Set", "/tmp/Set.vandrelico"],
    ["/tmp/Set.VANDRELICO", "/tmp/Set.VANDRELICO"],
    ["/tmp/Set.vandrelico.bak", "/tmp/Set.vandrelico.bak.vandrelico"],
  ])("a save to %s goes to %s", (chosen, path) => {
    expect(withPackageExtension(chosen)).toBe(path);
  });
});

describe("packageName", () => {
  it.each([
    ["Escenas/Directo.VANDRELICO/", "Directo"],
    ["/Users/ana/Live.vandrelico", "Live"],
    ["C:\\Escenas\\Ensayo.vandrelico\\", "Ensayo"],
    ["Directo.vandrelico", "Directo"],
    ["", ""],
    ["escena.vandrelico.bak", "escena.vandrelico.bak"],
  ])("%j gives %j", (path, name) => {
    expect(packageName(path)).toBe(name);
  });
});

describe("choosing a scene", () => {
  it.each([
    ["/Volumes/BOSS RC-5/ROLAND/DATA/MEMORY1.RC0", "/Volumes/BOSS RC-5"],
    ["/ROLAND/DATA/SYSTEM2.RC0", "/"],
    ["/Volumes/X/roland/data/MEMORY1.RC0", "/Volumes/X/roland/data/MEMORY1.RC0"],
    ["/tmp/MEMORY1.rc0", "/tmp/MEMORY1.rc0"],
    ["/Users/ana/Live.vandrelico", "/Users/ana/Live.vandrelico"],
  ])("%s opens %s", (chosen, opened) => {
    expect(sceneFromChosenPath(chosen)).toBe(opened);
  });
});

describe("isInside", () => {
  it.each([
    ["/home/ana/Escenas/", "/home/ana", true],
    ["/home/ana", "/home/ana/", true],
    ["C:\\Users\\ana\\x", "C:/Users/ana", true],
    ["/home/anabel", "/home/ana", false],
    ["", "/home/ana", false],
    ["/home/ana", "", false],
  ])("isInside(%j, %j) is %s", (path, base, inside) => {
    expect(isInside(path, base)).toBe(inside);
  });
});
