import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";

// The inline script of index.html repeats readMode/isDark before the bundle exists; keep them in step.

export type ThemeMode = "light" | "dark" | "system";
export type ResolvedMode = "light" | "dark";

export const THEME_KEY = "vandrelico-theme-mode";
const DARK_QUERY = "(prefers-color-scheme: dark)";

export function readMode(): ThemeMode {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(THEME_KEY);
  } catch {
    // Unreadable storage counts as nothing stored.
  }
  return stored === "light" || stored === "dark" || stored === "system" ? stored : "dark";
}

function systemIsDark(): boolean {
  return typeof matchMedia === "function" && matchMedia(DARK_QUERY).matches;
}

export function resolveMode(mode: ThemeMode): ResolvedMode {
  if (mode === "system") return systemIsDark() ? "dark" : "light";
  return mode;
}

function applyClass(resolved: ResolvedMode) {
  document.documentElement.classList.toggle("dark", resolved === "dark");
}

interface ThemeContextValue {
  mode: ThemeMode;
  resolvedMode: ResolvedMode;
  setMode: (mode: ThemeMode) => void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [mode, setModeState] = useState<ThemeMode>(readMode);
  const [resolvedMode, setResolvedMode] = useState<ResolvedMode>(() => resolveMode(readMode()));

  useEffect(() => {
    const resolved = resolveMode(mode);
    setResolvedMode(resolved);
    applyClass(resolved);
    if (mode !== "system" || typeof matchMedia !== "function") return;
    const query = matchMedia(DARK_QUERY);
    const onChange = () => {
      const now: ResolvedMode = query.matches ? "dark" : "light";
      setResolvedMode(now);
      applyClass(now);
    };
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, [mode]);

  const setMode = useCallback((next: ThemeMode) => {
    try {
      localStorage.setItem(THEME_KEY, next);
    } catch {
      // The choice still applies for this run.
    }
    setModeState(next);
  }, []);

  const value = useMemo(() => ({ mode, resolvedMode, setMode }), [mode, resolvedMode, setMode]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme debe usarse dentro de <ThemeProvider>");
  return value;
}
