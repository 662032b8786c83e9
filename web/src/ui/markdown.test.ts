import { describe, expect, it } from 'vitest';
import { classifyLink, renderMarkdown } from './markdown';

const render = (text: string) => {
  const root = document.createElement('div');
  root.innerHTML = renderMarkdown(text);
  return root;
};

describe('renderMarkdown', () => {
  it('shifts headings two levels down', () => {
    const root = render('# Word\n\n## Two\n\n#### Four');
    expect(root.querySelector('h3')?.textContent).toBe('Word');
    expect(root.querySelector('h4')?.textContent).toBe('Two');
    expect(root.querySelector('h6')?.textContent).toBe('Four');
  });

  it.each([
    ['[site](https://example.com/a)', 'https://example.com/a', '_blank'],
    ['[mail](MAILTO:a@b.c)', 'MAILTO:a@b.c', '_blank'],
    ['[page](/i/42)', '/i/42', null],
  ])('%s becomes a link', (text, href, target) => {
    const link = render(text).querySelector('a');
    expect(link?.getAttribute('href')).toBe(href);
    expect(link?.getAttribute('target')).toBe(target);
    if (target) expect(link?.getAttribute('rel')).toBe('noreferrer noopener');
  });

  it.each([
    '[x](javascript:alert(1))',
    '[x](data:text/html,hi)',
    '[x](//evil.example/a)',
    '[x](ftp://host/file)',
    'https://bare.example.com',
  ])('%s shows no link', (text) => {
    const root = render(text);
    expect(root.querySelector('a')).toBeNull();
  });

  it('never lets raw HTML or images through', () => {
    const root = render('<img src=x onerror=alert(1)> <script>alert(1)</script>\n\n![pic](https://x/y.png)');
    expect(root.querySelector('img, script')).toBeNull();
    expect(root.textContent).toContain('<script>');
    expect(root.textContent).toContain('pic');
  });

  it('shows task entries with boxes and keeps strike-through as text', () => {
    const root = render('- [ ] open\n- [x] done\n\n~~gone~~');
    const boxes = root.querySelectorAll('.task-box');
    expect(boxes).toHaveLength(2);
    expect(boxes[1].classList.contains('task-done')).toBe(true);
    expect(root.querySelector('del, s')).toBeNull();
    expect(root.textContent).toContain('~~gone~~');
  });

  it('classifies link targets', () => {
    expect(classifyLink('/\\evil')).toBeNull();
    expect(classifyLink('https://a b')).toBeNull();
    expect(classifyLink('/next')).toEqual({ kind: 'inside', href: '/next' });
  });
});
