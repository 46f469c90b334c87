export { AudioCell } from "./AudioCell";
export { columnWidths } from "./columns";
export { listItems, songOf, type ListItem } from "./items";
export { MemoryList, type MemoryListProps } from "./MemoryList";
export { MiniWave } from "./MiniWave";
export { applyBatchGesture, type BatchMode, type BatchSelection } from "./selection";
export { SongHeaderRow, type SongHeaderRowProps } from "./SongHeaderRow";
