import { afterEach, describe, expect, it } from 'vitest';
import { readCommandRows } from './ListCommands';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('readCommandRows', () => {
  it('reads visible rows of the main area in order, with their command, skipping dialogs and hidden rows', () => {
    document.body.innerHTML = `
      <main id="main">
        <article data-command-row="a" data-item-id="1" data-item-title="First">
          <button class="item-command" data-command-label="concluir" data-command-key="x">concluir</button>
        </article>
        <div hidden><article data-command-row="h" data-item-id="9"></article></div>
        <div role="dialog"><article data-command-row="d" data-item-id="8"></article></div>
        <article data-command-row="b" data-item-id="2"><a class="item-title">Second</a>
          <button class="item-command" data-command-label="promote" disabled>promote</button>
        </article>
        <article data-command-row="c" data-item-id="3" data-item-title="Third"></article>
      </main>`;
    const rows = readCommandRows(document.getElementById('main')).map(({ element: _element, ...row }) => row);
    expect(rows).toEqual([
      { key: 'a', id: '1', title: 'First', label: 'concluir', letter: 'x', disabled: false },
      { key: 'b', id: '2', title: 'Second', label: 'promote', letter: 'p', disabled: true },
      { key: 'c', id: '3', title: 'Third', label: null, letter: null, disabled: true },
    ]);
  });
});
