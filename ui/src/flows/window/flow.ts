import { logCaught } from "@/lib/api/failures";
import type { FlowContext } from "../context";
import type { Banner, NoticeText } from "./reducer";

/** Shows a failure in the error banner (within `within`'s text); a coded failure is logged once, here. */
export function fail(ctx: Pick<FlowContext, "dispatch">, failure: unknown, within?: NoticeText) {
  logCaught(failure);
  ctx.dispatch(within ? { type: "window/failed", failure, within } : { type: "window/failed", failure });
}

/** Most actions start by clearing the error and the saved-to banners. */
export function clearBanners(ctx: Pick<FlowContext, "dispatch">, banners: Banner[] = ["error", "savedTo"]) {
  ctx.dispatch({ type: "window/cleared", banners });
}
