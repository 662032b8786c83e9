import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderInApp } from '../testing/render';
import { Section } from '../ui/Section';
import type { Item } from './api';
import { DateField } from './DateField';
import { monthGrid } from './DatePicker';
import { CollapsibleItemList, ItemRow } from './ItemRow';

afterEach(() => cleanup());

const today = '2025-03-12';
const item = (fields: Partial<Item> = {}): Item => ({
  id: 'i1',
  type: 'action',
  title: 'Call Ana',
  status: 'open',
  ...fields,
});

describe('ItemRow command', () => {
  it.each([
    ['open action with onComplete', item(), { onComplete: vi.fn() }, 'concluir', 'x'],
    ['closed action with onComplete', item({ status: 'done' }), { onComplete: vi.fn() }, null, null],
    ['note with onComplete', item({ type: 'note' }), { onComplete: vi.fn() }, null, null],
    [
      'closed row with the page action',
      item({ status: 'done' }),
      { onAction: vi.fn(), actionLabel: 'Acompanhar ' },
      'acompanhar',
      'f',
    ],
    ['unknown label has no letter', item(), { onAction: vi.fn(), actionLabel: 'arquivar' }, 'arquivar', null],
  ])('%s', (_name, subject, props, label, letter) => {
    renderInApp(<ItemRow item={subject} today={today} {...props} />);
    const button = document.querySelector<HTMLButtonElement>('.item-command');
    if (label === null) {
      expect(button).toBeNull();
      expect(document.querySelector('.item-row-actions')).toBeNull();
      return;
    }
    expect(button?.textContent).toBe(label);
    expect(button?.dataset.commandLabel).toBe(label);
    expect(button?.dataset.commandKey).toBe(letter ?? undefined);
    expect(button?.getAttribute('aria-label')).toBe(`${label}: Call Ana`);
  });

  it('runs once while busy and shows the row markup', async () => {
    let finish!: () => void;
    const onComplete = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    renderInApp(<ItemRow item={item({ tags: ['casa'] })} today={today} onComplete={onComplete} />, { locale: 'en' });
    const row = document.querySelector('article.item-row') as HTMLElement;
    expect(row.dataset.commandRow).toBe('i1');
    expect(row.getAttribute('aria-label')).toBe('Call Ana');
    expect(screen.getByRole('link', { name: 'Call Ana' }).getAttribute('href')).toBe('/i/i1');
    expect(screen.getByRole('button', { name: 'Edit tags for Call Ana' }).textContent).toBe('#casa');
    const button = screen.getByRole('button', { name: 'complete: Call Ana' });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(onComplete).toHaveBeenCalledOnce();
    expect(button.getAttribute('aria-busy')).toBe('true');
    await act(async () => finish());
    expect(button.hasAttribute('aria-busy')).toBe(false);
  });

  it('reads "tags +" without tags', () => {
    renderInApp(<ItemRow item={item()} today={today} />);
    expect(document.querySelector('.tags-edit')?.textContent).toBe('tags +');
  });
});

describe('lists and sections', () => {
  it('a collapsible list of 10 shows 8 rows and "ver os outros 2", then all', () => {
    const items = Array.from({ length: 10 }, (_, index) => item({ id: `i${index}`, title: `T${index}` }));
    renderInApp(<CollapsibleItemList items={items} today={today} emptyLine="vazio" />);
    expect(document.querySelectorAll('.item-row')).toHaveLength(8);
    fireEvent.click(screen.getByRole('button', { name: 'ver os outros 2' }));
    expect(document.querySelectorAll('.item-row')).toHaveLength(10);
  });

  it('hideEmpty with count 0 renders nothing; count 0 without it shows no number', () => {
    const { container } = renderInApp(<Section title="Bloqueadas" count={0} hideEmpty />);
    expect(container.innerHTML).toBe('');
    renderInApp(<Section title="Ativos" count={0} />);
    expect(document.querySelector('.section-title')?.textContent).toBe('## Ativos');
    expect(document.querySelector('.section-count')).toBeNull();
  });
});

function DateHarness({ initial, onChange }: { initial: string | null; onChange: (date: string | null) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <DateField
      label="Prazo"
      value={value}
      today={today}
      onChange={(date) => {
        setValue(date);
        onChange(date);
      }}
    />
  );
}

describe('date box', () => {
  it.each([
    ['amanhã', 'Enter', '2025-03-13', '2025-03-13'],
    ['quando der', 'blur', undefined, '2025-03-20'],
    ['', 'Enter', null, ''],
    ['2025-04-01', 'blur', '2025-04-01', '2025-04-01'],
  ])('typing %j then %s', (text, how, changed, shown) => {
    const onChange = vi.fn();
    renderInApp(<DateHarness initial="2025-03-20" onChange={onChange} />);
    const box = document.querySelector('.date-input') as HTMLInputElement;
    fireEvent.change(box, { target: { value: text } });
    if (how === 'Enter') fireEvent.keyDown(box, { key: 'Enter' });
    else fireEvent.blur(box);
    if (changed === undefined) expect(onChange).not.toHaveBeenCalled();
    else expect(onChange).toHaveBeenCalledWith(changed);
    expect(box.value).toBe(shown);
  });

  it('February 2021 shows five weeks; a month reaching a sixth week shows six', () => {
    const february = monthGrid(2021, 2);
    expect(february).toHaveLength(35);
    expect(february[0]).toBe('2021-02-01');
    expect(february.at(-1)).toBe('2021-03-07');
    const may = monthGrid(2021, 5);
    expect(may).toHaveLength(42);
    expect(may[0]).toBe('2021-04-26');
  });
});
