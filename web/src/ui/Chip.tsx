import type { ReactNode } from 'react';

export type ChipTone = 'default' | 'dim' | 'accent' | 'warn';

export function Chip({ tone = 'default', title, children }: { tone?: ChipTone; title?: string; children?: ReactNode }) {
  return (
    <span className={`chip chip-${tone}`} title={title}>
      {children}
    </span>
  );
}
