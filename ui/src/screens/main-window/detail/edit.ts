import type { SendResult } from "./pending";

/**
 * The field edit callback: section name, field name and the value in display form ("." as decimal
 * point). Resolves null when the value was stored, or the refusal to show under the field.
 */
export type OnEdit = (seccion: string, campo: string, valor: string) => Promise<SendResult>;
