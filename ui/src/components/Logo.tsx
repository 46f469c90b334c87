import { useTranslation } from "react-i18next";

// Dot-matrix letters of the wordmark: 5 × 7 dots each, "#" marks a dot.
const LETTERS: Record<string, string[]> = {
  V: ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
  A: [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
  N: ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
  D: ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
  R: ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
  E: ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
  L: ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
  I: [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
  C: [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
  O: [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
};

const WORD = "VANDRELICO";
const WORD_X = 39;
const WORD_Y = 2;

function wordmarkPath(word: string): string {
  let d = "";
  [...word].forEach((letter, n) => {
    const rows = LETTERS[letter];
    if (!rows) return; // a space (or unknown letter) is one empty cell
    rows.forEach((row, r) => {
      [...row].forEach((cell, c) => {
        if (cell === "#") d += `M${WORD_X + n * 20 + c * 3} ${WORD_Y + r * 3}h2v2h-2z`;
      });
    });
  });
  return d;
}

const PATH = wordmarkPath(WORD);
const WIDTH = WORD_X + WORD.length * 20 - 6;

export function Logo({ className }: { className?: string }) {
  const { t } = useTranslation();
  return (
    <svg
      role="img"
      aria-label={t("app.title")}
      data-logo="true"
      className={className}
      height={24}
      width={WIDTH}
      viewBox={`0 0 ${WIDTH} 24`}
      fill="none"
    >
      <rect width="24" height="24" rx="4" fill="var(--brand-red)" />
      <g stroke="var(--primary-foreground)" strokeWidth="1.7853">
        <circle cx="7.99" cy="8.29" r="2.5" />
        <circle cx="16.01" cy="8.29" r="2.5" />
        <path d="M6.21 16.85C8.14 19.55 15.86 19.55 17.79 16.85" strokeLinecap="round" />
      </g>
      <path d={PATH} fill="var(--foreground)" />
    </svg>
  );
}
