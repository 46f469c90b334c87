import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { cspPlugin } from "./plugins/csp";
import { fontsPlugin } from "./plugins/fonts";

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

// Qt WebEngine 6.4 is Chromium 102; macOS 13 ships Safari 16. Nothing newer may reach the bundle.
const engines = ["chrome102", "safari16"];

export default defineConfig({
  plugins: [react(), fontsPlugin(here("./fonts/LICENSE.md")), cspPlugin()],
  resolve: { alias: { "@": here("./src") } },
  server: { port: 1420, strictPort: true },
  build: {
    target: engines,
    cssTarget: engines,
    outDir: "dist",
    emptyOutDir: true,
    reportCompressedSize: true,
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    css: false,
  },
});
