import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Plugin } from "vite";

const require = createRequire(import.meta.url);

// The two faces ship inside the program under /fonts/ (never fetched from the network).
export const FONT_FILES: Record<string, string> = {
  "geist-latin-wght-normal.woff2": "@fontsource-variable/geist/files/geist-latin-wght-normal.woff2",
  "geist-mono-latin-wght-normal.woff2": "@fontsource-variable/geist-mono/files/geist-mono-latin-wght-normal.woff2",
};

function fontBytes(name: string): Buffer {
  return readFileSync(require.resolve(FONT_FILES[name]));
}

export function fontsPlugin(licence: string): Plugin {
  return {
    name: "vandrelico-fonts",
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = req.url?.startsWith("/fonts/") ? req.url.slice("/fonts/".length) : "";
        if (!(name in FONT_FILES)) return next();
        res.setHeader("Content-Type", "font/woff2");
        res.end(fontBytes(name));
      });
    },
    generateBundle() {
      for (const name of Object.keys(FONT_FILES)) {
        this.emitFile({ type: "asset", fileName: `fonts/${name}`, source: fontBytes(name) });
      }
      this.emitFile({ type: "asset", fileName: "fonts/LICENSE.md", source: readFileSync(licence) });
    },
  };
}
