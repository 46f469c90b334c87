import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { ThemeProvider } from "./hooks/use-theme";
import { initI18n } from "./i18n";
import { showMainWindow } from "./lib/api/shell";
import "./index.css";

void initI18n();

createRoot(document.getElementById("root") as HTMLElement).render(
  <StrictMode>
    <ThemeProvider>
      <App />
    </ThemeProvider>
  </StrictMode>,
);

// The window appears only once the page is drawn with its own fonts (the shell shows it after 3 s anyway).
async function showWhenFontsReady() {
  try {
    await Promise.all([document.fonts.load('400 1em "Geist Variable"'), document.fonts.load('400 1em "Geist Mono Variable"')]);
    await document.fonts.ready;
  } catch {
    // A face that cannot load leaves the fallback in place; the window is shown all the same.
  }
  performance.mark("vandrelico:fonts-ready");
  setTimeout(() => {
    performance.mark("vandrelico:window-shown");
    showMainWindow().catch(() => {});
  }, 30);
}

void showWhenFontsReady();
