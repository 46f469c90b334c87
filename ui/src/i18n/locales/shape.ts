import type { Table } from "./en";

/** The shape every table must have: the English table's keys, each with a text. */
export type Shape<T> = { [K in keyof T]: T[K] extends string ? string : Shape<T[K]> };
export type TableShape = Shape<Table>;
