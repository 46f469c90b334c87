import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { act, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeSystemScheme } from "@/test/media";
import { policyFor, scriptHash } from "../../plugins/csp";
import { resolveMode, readMode, ThemeProvider, useTheme, THEME_KEY } from "./use-theme";

const html = readFileSync(resolve(__dirname, "../../index.html"), "utf8");
const inlineScript = /<script>([\s\S]*?)<\/script>/.exec(html)![1];

function runInlineScript() {
  document.documentElement.className = "";
  new Function(inlineScript)();
  return document.documentElement.classList.contains("dark");
}

afterEach(() => vi.unstubAllGlobals());

describe("theme before the first paint", () => {
  it.each([
    [null, false, true],
    [null, true, true],
    ["dark", false, true],
    ["light", true, false],
    ["system", true, true],
    ["system", false, false],
    ["sepia", false, true],
  ])("stored %j with a dark system %s: the inline script and the provider agree on dark=%s", (stored, systemDark, dark) => {
    fakeSystemScheme(systemDark);
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    expect(runInlineScript()).toBe(dark);
    expect(resolveMode(readMode()) === "dark").toBe(dark);
    render(
      <ThemeProvider>
        <span />
      </ThemeProvider>,
    );
    expect(document.documentElement.classList.contains("dark")).toBe(dark);
  });

  it("has its exact text hashed into the page's policy", () => {
    const policy = policyFor(html);
    expect(policy).toContain(`script-src 'self' ${scriptHash(inlineScript)}`);
    expect(policy).toMatch(/^default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; media-src 'self' blob:; connect-src 'self' blob:; /);
    // One changed byte changes the hash.
    expect(policyFor(html.replace("vandrelico-theme-mode", "vandrelico-theme-modE"))).not.toBe(policy);
  });
});

describe("ThemeProvider", () => {
  const wrapper = ({ children }: { children: React.ReactNode }) => <ThemeProvider>{children}</ThemeProvider>;

  it("starts dark with nothing stored and stores a new mode before applying it", () => {
    fakeSystemScheme(false);
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.mode).toBe("dark");
    expect(result.current.resolvedMode).toBe("dark");
    act(() => result.current.setMode("light"));
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(result.current.resolvedMode).toBe("light");
    expect(document.documentElement.classList.contains("dark")).toBe(false);
  });

  it("follows the system only in system mode, without a reload", () => {
    const system = fakeSystemScheme(true);
    localStorage.setItem(THEME_KEY, "system");
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.resolvedMode).toBe("dark");
    act(() => system.set(false));
    expect(result.current.resolvedMode).toBe("light");
    expect(document.documentElement.classList.contains("dark")).toBe(false);
    act(() => result.current.setMode("dark"));
    expect(system.listeners.size).toBe(0);
    act(() => system.set(false));
    expect(document.documentElement.classList.contains("dark")).toBe(true);
  });

  it("fails outside its provider with its message", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Bare() {
      useTheme();
      return null;
    }
    expect(() => render(<Bare />)).toThrow("useTheme debe usarse dentro de <ThemeProvider>");
    expect(screen.queryByText(/./)).toBeNull();
  });
});
