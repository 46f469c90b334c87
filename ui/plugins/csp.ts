import { createHash } from "node:crypto";
import type { Plugin } from "vite";

// The page's policy. Scripts are limited to the app's own files plus the hash of the inline theme
// script, which is computed here from the exact text that ships so that an edit can never leave a
// stale hash behind (a stale hash blocks the script and the page flashes the wrong theme).
export const POLICY =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; media-src 'self' blob:; connect-src 'self' blob:";

const INLINE_SCRIPT = /<script>([\s\S]*?)<\/script>/g;

export function scriptHash(text: string): string {
  return `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;
}

export function policyFor(html: string): string {
  const hashes = [...html.matchAll(INLINE_SCRIPT)].map((m) => scriptHash(m[1]));
  if (hashes.length === 0) throw new Error("index.html has no inline theme script");
  return `${POLICY}; script-src 'self' ${hashes.join(" ")}`;
}

export function cspPlugin(): Plugin {
  return {
    name: "vandrelico-csp",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        const meta = `<meta http-equiv="Content-Security-Policy" content="${policyFor(html)}" />`;
        return html.replace(/<meta charset="UTF-8" \/>/, (m) => `${m}\n    ${meta}`);
      },
    },
  };
}
