import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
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

/**
 * A delay that a hidden page does not stretch. The window stays hidden until the page shows it, and
 * the engine throttles the timers of hidden pages to whole seconds; message tasks are not throttled.
 */
function delay(ms: number): Promise<void> {
  if (!document.hidden) return new Promise((resolve) => setTimeout(resolve, ms));
  return new Promise((resolve) => {
    const end = performance.now() + ms;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      if (performance.now() < end) {
        channel.port2.postMessage(null);
        return;
      }
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// The window appears only once the page is drawn with its own fonts (the shell shows it after 3 s anyway).
async function showWhenFontsReady() {
  try {
    // Both faces are asked for explicitly once the style sheet is in, the monospace one included
    // although the first screen may not use it yet.
    if (document.readyState !== "complete") await new Promise((resolve) => addEventListener("load", resolve, { once: true }));
    await Promise.all([document.fonts.load('400 1em "Geist Variable"'), document.fonts.load('400 1em "Geist Mono Variable"')]);
    await document.fonts.ready;
  } catch {
    // A face that cannot load leaves the fallback in place; the window is shown all the same.
  }
  performance.mark("vandrelico:fonts-ready");
  await delay(30);
  performance.mark("vandrelico:window-shown");
  showMainWindow().catch(() => {});
}

void showWhenFontsReady();
