import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { i18n, initI18n } from "@/i18n";
import { setBridge } from "@/lib/api/bridge";

await initI18n();

afterEach(async () => {
  cleanup();
  setBridge(null);
  localStorage.clear();
  document.documentElement.className = "";
  await i18n.changeLanguage("en");
});
