import { cleanup, fireEvent, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DateField } from './DateField';
import { renderInApp } from '../testing/render';
import { placePopover } from '../ui/AnchoredPopover';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';

afterEach(() => cleanup());

function Harness({ onSubmit, onLetter }: { onSubmit: (date: string | null) => void; onLetter: () => void }) {
  const [open, setOpen] = useState(false);
  const [date, setDate] = useState<string | null>(null);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        abrir
      </button>
      {open && (
        <ModalDialog title="Teste" onClose={() => setOpen(false)}>
          <input aria-label="texto" />
          <DateField label="Prazo" value={date} onChange={setDate} today="2025-03-12" />
          <ModalCommand shortcut="x" onClick={onLetter}>
            xis
          </ModalCommand>
          <ModalCommand primary onClick={() => onSubmit(date)}>
            enviar
          </ModalCommand>
        </ModalDialog>
      )}
    </>
  );
}

describe('modal keyboard', () => {
  const open = () => {
    const onSubmit = vi.fn();
    const onLetter = vi.fn();
    renderInApp(<Harness onSubmit={onSubmit} onLetter={onLetter} />);
    const opener = screen.getByRole('button', { name: 'abrir' });
    opener.focus();
    fireEvent.click(opener);
    return { onSubmit, onLetter, opener, dialog: screen.getByRole('dialog', { name: 'Teste' }) };
  };

  it('focuses the first field, and a letter typed in it does nothing special', () => {
    const { onLetter } = open();
    const field = screen.getByLabelText('texto');
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: 'x' });
    expect(onLetter).not.toHaveBeenCalled();
  });

  it('a letter with the focus on a button presses the command registered for it', () => {
    const { onLetter } = open();
    const button = screen.getByRole('button', { name: /xis/ });
    expect(button.dataset.modalCommand).toBe('x');
    screen.getByRole('button', { name: /fechar/ }).focus();
    fireEvent.keyDown(document.activeElement as Element, { key: 'x' });
    expect(onLetter).toHaveBeenCalledOnce();
  });

  it('Ctrl+Enter in a date box commits the typed date first, then submits', () => {
    const { onSubmit } = open();
    const box = document.querySelector('.date-input') as HTMLInputElement;
    box.focus();
    fireEvent.change(box, { target: { value: 'amanhã' } });
    fireEvent.keyDown(box, { key: 'Enter', ctrlKey: true });
    expect(onSubmit).toHaveBeenCalledWith('2025-03-13');
    const primary = screen.getByRole('button', { name: /enviar/ });
    expect(primary.getAttribute('aria-keyshortcuts')).toBe('Meta+Enter Control+Enter');
  });

  it('Escape closes and gives the focus back to the opener', () => {
    const { opener, dialog } = open();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(document.body.style.overflow).toBe('');
  });
});

describe('popover placement', () => {
  const viewport = { width: 1000, height: 800, scrollX: 0, scrollY: 100 };
  it.each([
    ['below, right edges aligned', { left: 500, right: 600, top: 100, bottom: 120 }, { left: 400, top: 228 }],
    ['kept 16 px from the right edge', { left: 950, right: 1000, top: 100, bottom: 120 }, { left: 784, top: 228 }],
    ['kept 16 px from the left edge', { left: 0, right: 50, top: 100, bottom: 120 }, { left: 16, top: 228 }],
    ['above when no room below', { left: 500, right: 600, top: 700, bottom: 720 }, { left: 400, top: 592 }],
  ])('%s', (_name, anchor, expected) =>
    expect(placePopover(anchor, { width: 200, height: 200 }, viewport)).toEqual(expected),
  );
});
