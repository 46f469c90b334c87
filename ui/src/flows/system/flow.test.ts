import { describe, expect, it } from "vitest";
import { openAnswers, withScene } from "@/test/fake-client";
import { openScene } from "../scene/flow";
import { loadSystemTab } from "./flow";

const value = (raw: string) => [{ section: "SETUP", name: "MemNum", raw, display: null }];
const sections = [{ scope: "system", name: "SETUP", description: "", fields: [] }];

describe("system tab loading", () => {
  it("asks for the sections once per run and the values every time", async () => {
    const { fake, ctx, state } = await withScene({ getSystemProfile: () => sections, getSystem: () => value("0") });
    ctx.dispatch({ type: "window/tabChanged", tab: "system" });
    await loadSystemTab(ctx);
    await loadSystemTab(ctx);
    expect(fake.names()).toEqual(["getSystemProfile", "getSystem", "getSystem"]);
    expect(state().system.values).toEqual(value("0"));
  });

  it("drops values that arrive after the tab was left or another scene opened", async () => {
    const { fake, ctx, state } = await withScene({ getSystemProfile: () => sections });
    ctx.dispatch({ type: "window/tabChanged", tab: "system" });
    const first = loadSystemTab(ctx);
    ctx.dispatch({ type: "window/tabChanged", tab: "memories" });
    await fake.answer("getSystem", value("1"));
    await first;
    expect(state().system.values).toEqual([]);

    ctx.dispatch({ type: "window/tabChanged", tab: "system" });
    const second = loadSystemTab(ctx);
    fake.auto = { ...fake.auto, ...openAnswers() };
    await openScene(ctx, "/other");
    await fake.answer("getSystem", value("2"));
    await second;
    expect(state().system.values).toEqual([]);
  });
});
