import { describe, expect, it } from "vitest";
import { FakeClient, flowHarness, openAnswers, withScene } from "@/test/fake-client";
import { coded, connection } from "@/test/fixtures";
import { openFromToolbar } from "../scene/flow";
import { answerUnsaved } from "../unsaved/flow";
import { choosesFolderAfter, connect } from "./flow";

const saved = async () => true;

describe("connect", () => {
  it("finds the mounted pedal, connects and shows its scene", async () => {
    const fake = new FakeClient({ ...openAnswers(), findPedal: () => ({ path: "/media/RC5", via: "mounted" }) });
    const { ctx, state } = flowHarness({}, fake);
    const done = connect(ctx);
    expect(state().connection.finding).toBe(true);
    await fake.answer("connectPedal", connection("/media/RC5"));
    await done;
    expect(fake.callsOf("openScene")[0].args).toEqual(["/media/RC5"]);
    expect(state().connection).toMatchObject({ volume: "/media/RC5", finding: false, pedalDisconnected: false });
    expect(state().scene.rows).toHaveLength(3);
  });

  it.each([
    ["link.noPort", false, true],
    ["link.unsupported", true, true],
    ["link.midi", false, true],
    ["link.midi", true, false],
    ["link.noReply", false, false],
  ])("after %s (macOS %s) the user chooses the folder: %s", (code, mac, folder) => {
    expect(choosesFolderAfter(coded(code), mac)).toBe(folder);
  });

  it("lets the user choose the folder when the pedal has no port; a cancel ends quietly", async () => {
    const fake = new FakeClient({ findPedal: () => { throw coded("link.noPort"); }, pickPedalFolder: () => null });
    const { ctx, state } = flowHarness({}, fake);
    await connect(ctx);
    expect(fake.names()).toEqual(["findPedal", "pickPedalFolder"]);
    expect(state().window.errors).toEqual([]);
    expect(state().connection.finding).toBe(false);
  });

  it("shows any other search failure in the banner", async () => {
    const fake = new FakeClient({ findPedal: () => { throw coded("link.busy"); } });
    const { ctx, state } = flowHarness({}, fake);
    await connect(ctx);
    expect(fake.names()).toEqual(["findPedal"]);
    expect(state().window.errors).toEqual([{ kind: "failure", failure: coded("link.busy") }]);
  });

  it("cannot run twice at once", async () => {
    const fake = new FakeClient();
    const { ctx } = flowHarness({}, fake);
    void connect(ctx);
    void connect(ctx);
    await fake.answer("findPedal", { path: "/media/RC5", via: "mounted" });
    expect(fake.callsOf("findPedal")).toHaveLength(1);
  });

  it("drops its scene when the toolbar opened another one while the pedal answered", async () => {
    const fake = new FakeClient({ ...openAnswers(), findPedal: () => ({ path: "/media/RC5", via: "mounted" }), pickSceneToOpen: () => "/home/ana/Set.vandrelico" });
    const { ctx, state } = flowHarness({}, fake);
    const connecting = connect(ctx);
    await openFromToolbar(ctx);
    await fake.answer("connectPedal", connection("/media/RC5"));
    await connecting;
    expect(fake.callsOf("openScene").map((c) => c.args[0])).toEqual(["/home/ana/Set.vandrelico"]);
    expect(state().scene.packagePath).toBe("/home/ana/Set.vandrelico");
    expect(state().connection.volume).toBeNull();
  });

  it("shows a refusal's reason in the banner", async () => {
    const fake = new FakeClient({ findPedal: () => ({ path: "/x", via: "mounted" }) });
    const { ctx, state } = flowHarness({}, fake);
    const done = connect(ctx);
    await fake.answer("connectPedal", connection("/x", { accepted: false, reject: { kind: "noDataFolder" } }));
    await done;
    expect(state().window.errors).toEqual([{ kind: "reject", reason: { kind: "noDataFolder" } }]);
    expect(fake.callsOf("openScene")).toHaveLength(0);
  });

  it("asks before replacing unsaved changes; cancel keeps the scene, discard opens the pedal", async () => {
    const { fake, ctx, state } = await withScene({ findPedal: () => ({ path: "/media/RC5", via: "mounted" }) });
    const done = connect(ctx);
    await fake.answer("connectPedal", connection("/media/RC5", { unsaved_changes: true }));
    await done;
    expect(state().connection.pendingConnection?.volume).toBe("/media/RC5");
    expect(state().connection.finding).toBe(false);
    await answerUnsaved(ctx, "cancel", saved);
    expect(state().connection.pendingConnection).toBeNull();
    expect(fake.callsOf("openScene")).toHaveLength(0);

    const again = connect(ctx);
    await fake.answer("connectPedal", connection("/media/RC5", { unsaved_changes: true }));
    await again;
    fake.auto = openAnswers();
    await answerUnsaved(ctx, "discard", saved);
    expect(fake.callsOf("openScene")[0].args).toEqual(["/media/RC5"]);
    expect(state().connection.volume).toBe("/media/RC5");
  });
});
